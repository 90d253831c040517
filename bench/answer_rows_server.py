#!/usr/bin/env python3
# The loopback server of bench/answer_rows.sh: writes its port to the file named by its argument
# and answers each route listed in the file `routes` of that file's directory with the bytes of
# the file it names. `routes` holds lines of "METHOD PATH FILE" and is read afresh for every
# request, as is the answer, so that the benchmark switches answers between runs without a
# restart. A route not listed gets a 404 and is appended to the file `unknown`.
import http.server
import os
import sys

port_file = sys.argv[1]
work = os.path.dirname(port_file)


def routes():
    table = {}
    try:
        with open(os.path.join(work, "routes")) as lines:
            for line in lines:
                parts = line.split()
                if len(parts) == 3:
                    table[(parts[0], parts[1])] = parts[2]
    except FileNotFoundError:
        pass
    return table


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        while length > 0:
            length -= len(self.rfile.read(min(length, 1 << 20)))
        path = self.path.split("?")[0]
        name = routes().get((self.command, path))
        if name is None:
            with open(os.path.join(work, "unknown"), "a") as unknown:
                unknown.write(f"{self.command} {path}\n")
            status, body = 404, b'{"object":"error","status":404,"code":"object_not_found","message":"no route"}'
        else:
            status = 200
            with open(name if os.path.isabs(name) else os.path.join(work, name), "rb") as f:
                body = f.read()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = answer
    do_POST = answer
    do_PATCH = answer

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
