#!/usr/bin/env python3
# The file server of bench/api_answer.sh: serves the files of the folder `files` beside the port
# file named by its argument (made if missing) on 127.0.0.1, writes its port to that file and
# runs until it is killed. A .json file goes out as application/json with its length.
import functools
import http.server
import os
import sys


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


port_file = sys.argv[1]
root = os.path.join(os.path.dirname(port_file), "files")
os.makedirs(root, exist_ok=True)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=root))
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
