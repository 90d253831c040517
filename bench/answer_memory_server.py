#!/usr/bin/env python3
# The loopback server of bench/answer_memory.sh: writes its port to the file named by its argument
# and answers each path of ANSWERS with its file, and the SQL tool with the file named in `sql`,
# all from the directory of that file, read afresh for each request. The exec stream is one line.
import http.server
import os
import sys

port_file = sys.argv[1]
work = os.path.dirname(port_file)


# The answers read from a file of the same name, by path.
ANSWERS = {
    "/v1/users/me": "users_me.json",
    "/v1/file_uploads/u1": "file_upload.json",
    "/api/v3/workersCliLoginRedeem": "login_redeem.json",
    "/api/v3/workersRunCapability": "exec_stream.ndjson",
    "/api/v3/workersListCapabilities": "capabilities.json",
}


def body_for(path):
    if path == "/v1/tools/kelt_sql_query":
        name = open(os.path.join(work, "sql")).read().strip()
    elif path in ANSWERS:
        name = ANSWERS[path]
    else:
        return b"{}"
    return open(os.path.join(work, name), "rb").read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        body = body_for(self.path.split("?")[0])
        self.send_response(200)
        stream = self.path.endswith("workersRunCapability")
        self.send_header("Content-Type", "application/x-ndjson" if stream else "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = answer
    do_POST = answer

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
