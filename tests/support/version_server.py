#!/usr/bin/env python3
"""Small HTTP server for the version-check tests.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" as its first line.
Every reply is chosen by the request path, which ends in the file name the
checker asks for:
  /v/<text>/current/version.json      {"version": "<text>"} (text URL-decoded)
  /body/<name>/current/version.json   one of the fixed bodies below
  /slow/<ms>/current/version.json     waits <ms> milliseconds, then {"version": "1.2.3"}
"""
import http.server
import json
import sys
import time
import urllib.parse

BODIES = {
    "empty": b"",
    "notjson": b"this is not a version file",
    "array": b'["1.2.3"]',
    "number": b"5",
    "text": b'"1.2.3"',
    "broken": b'{"version": "1.2.3"',
    "noversion": b'{"name": "Travulon"}',
    # Valid JSON with a usable version, far larger than any version file.
    "huge": b'{"version": "9.9.9", "padding": "' + b"x" * (1024 * 1024) + b'"}',
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        parts = self.path.split("/")
        if len(parts) != 5 or parts[3:] != ["current", "version.json"]:
            return self.reply(404, b"")
        kind, arg = parts[1], urllib.parse.unquote(parts[2])
        if kind == "v":
            return self.reply(200, json.dumps({"version": arg}).encode())
        if kind == "body" and arg in BODIES:
            return self.reply(200, BODIES[arg])
        if kind == "slow":
            time.sleep(int(arg) / 1000.0)
            return self.reply(200, b'{"version": "1.2.3"}')
        return self.reply(404, b"")

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass  # the client stopped reading (the huge reply)

    def log_message(self, *args):
        pass  # nobody reads the server's output after the port line


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
