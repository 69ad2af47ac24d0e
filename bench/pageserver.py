#!/usr/bin/env python3
"""The benchmark's own ad page, served on the loopback address only.

    pageserver.py PORT LOGFILE

Serves /qexAD.htm (200) and nothing else (404), writes "ready" to stdout once listening and
appends each request path to LOGFILE, so the driver can check the page was really fetched.
"""
import http.server
import sys

AD_PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>QEX</title>
<style>
body { margin: 0; font: 13px sans-serif; background: #fff; color: #123; }
.box { margin: 6px 10px; padding: 6px; border: 1px solid #8ab; }
h1 { font-size: 15px; margin: 0 0 4px; }
</style></head>
<body><div class="box"><h1>Build your vocabulary</h1>
<p id="qex-ad">A page served on the loopback address by the benchmark.</p></div></body></html>
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        found = self.path == "/qexAD.htm"
        body = AD_PAGE if found else b"not here"
        self.send_response(200 if found else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    port = int(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.log_path = sys.argv[2]
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
