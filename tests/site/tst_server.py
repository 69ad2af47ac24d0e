#!/usr/bin/env python3
"""The site's server over real HTTP on loopback, one instance on SQLite: routes and headers,
the score form, a kept-alive connection, the log line, slow and idle clients, and whom it
believes about the client's address. Hostile input, SIGTERM, PostgreSQL stopped and a full
disk are tables of their own (cluster/tst_hostile_input.py, cluster/tst_sigterm.py,
cluster/tst_database_restart.py, tst_disk_full.py), sent to an instance and through nginx.

    tst_server.py PROGRAM PORT        (uses PORT and PORT+1)

Every loop is bounded in count and time; nothing leaves 127.0.0.1.
"""
import http.client
import os
import re
import shutil
import socket
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as sc  # noqa: E402

PROGRAM, PORT = os.path.abspath(sys.argv[1]), int(sys.argv[2])
HOST = sc.HOST
READ_TIMEOUT = 2

check = sc.Checks()
html_problems = sc.html_problems
code = sc.score_code


class Server(sc.Instance):
    """An instance with a short read time limit, answering as (status, headers, text)."""

    def __init__(self, port, data, *extra):
        super().__init__(PROGRAM, port, data, "--read-timeout", str(READ_TIMEOUT), *extra,
                         logfile=os.path.join(data, "server-%d.log" % port))

    def log_text(self):
        return self.log()

    def request(self, method, path, body=None, headers=None, timeout=10):
        r = sc.request(self.port, method, path, body=body, headers=headers, timeout=timeout)
        return r.status, r.headers, r.text

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post(self, fields, **kw):
        body = fields if isinstance(fields, (bytes, str)) else urllib.parse.urlencode(fields)
        return self.request("POST", "/hGetScore.asp", body=body,
                            headers={"Content-Type": "application/x-www-form-urlencoded"}, **kw)

    def token(self, score):
        status, _, body = self.get("/hGetScore.asp?score=" + code(score))
        try:
            return sc.ScoreForm(body).token[1] if status == 200 else None
        except AssertionError:  # not the one form with its token
            return None


def common_headers_present(headers):
    return ("default-src 'none'" in headers.get("content-security-policy", "")
            and headers.get("x-content-type-options") == "nosniff"
            and headers.get("referrer-policy") == "no-referrer")


# --- Routes, headers and the score form ---------------------------------------------------

def test_routes(site):
    routes = [
        ("GET", "/", 200, "text/html"),
        ("GET", "/hDetails.asp", 200, "text/html"),
        ("GET", "/hHowToPlay.asp", 200, "text/html"),
        ("GET", "/hWhatIsQEX.asp", 200, "text/html"),
        ("GET", "/hGetScoreList.asp", 200, "text/html"),
        ("GET", "/hGetScore.asp?score=W1021I0L21O3", 200, "text/html"),
        ("GET", "/hGetScore.asp?score=W1015I0L0O0", 200, "text/html"),
        ("GET", "/qexAD.htm", 200, "text/html"),
        ("GET", "/docs/main-midround.png", 200, "image/png"),
        ("GET", "/site.css", 200, "text/css"),
        ("GET", "/healthz", 200, "text/plain"),
        ("HEAD", "/", 200, "text/html"),
        ("GET", "/no-such-page", 404, "text/html"),
        ("GET", "/hGetScore.asp?score=W1021I0L21O4", 400, "text/html"),
        ("DELETE", "/hGetScoreList.asp", 405, "text/html"),
    ]
    for method, path, status, ctype in routes:
        got, headers, body = site.request(method, path)
        check(got == status and headers.get("content-type", "").startswith(ctype) and common_headers_present(headers),
              "%s %s answers %d %s with the security headers (got %d %s)"
              % (method, path, status, ctype, got, headers.get("content-type")))
        if ctype == "text/html" and method == "GET":
            check("<script" not in body and "http://" not in body and "https://" not in body,
                  "%s has no script and nothing from another host" % path)
            problems = html_problems(body)
            check(not problems, "%s is valid HTML5 %s" % (path, problems))
    _, headers, body = site.get("/docs/main-midround.png")
    check(int(headers.get("content-length", 0)) > 10000, "the screenshot is served whole")
    status, headers, body = site.request("HEAD", "/hHowToPlay.asp")
    check(status == 200 and body == "" and int(headers["content-length"]) > 500, "HEAD gives the length and no body")

    # Two requests on one connection.
    conn = http.client.HTTPConnection(HOST, site.port, timeout=5)
    conn.request("GET", "/")
    first = conn.getresponse().read()
    conn.request("GET", "/hGetScoreList.asp")
    second = conn.getresponse()
    check(len(first) > 0 and second.status == 200, "a kept-alive connection serves a second request")
    conn.close()

    log = site.log_text()
    check(re.search(r" GET /hDetails\.asp 200 \d+ [\d.]+ms 127\.0\.0\.1\n", log) is not None,
          "one log line per request: method, target, status, bytes, time, client")


def test_listing(site):
    token = site.token(12)
    check(token is not None, "the score page of a streak of 12 carries a form with a token")
    name = "x' -- DROP TABLE entries"
    status, headers, _ = site.post({"score": code(12), "token": token, "name": name})
    location = headers.get("location", "")
    check(status == 303 and location.startswith("/hGetScoreList.asp?new="), "a listing answers 303 to the list")
    status, _, body = site.get(location)
    check(status == 200 and "<td>x&#39; -- DROP TABLE entries <em>(new)</em></td>" in body,
          "the new entry is on the list, marked, its SQL-looking name kept as text and escaped")
    problems = html_problems(body)
    check(not problems, "the list with entries is valid HTML5 %s" % problems)
    status, _, _ = site.post({"score": code(12), "token": token, "name": "Again"})
    check(status == 409, "the same form a second time is refused (409)")
    return int(location.rsplit("=", 1)[1])


# --- Slow and idle clients --------------------------------------------------------------

def test_slow_client(site):
    # A client that sends a byte now and then is cut off after the read time limit, and the
    # site serves others meanwhile.
    s = sc.connect(site.port, timeout=15)
    s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
    started = time.monotonic()
    served_meanwhile = None
    answer = b""
    for _ in range(40):
        try:
            s.sendall(b"X")
        except OSError:
            break
        if served_meanwhile is None:
            t = time.monotonic()
            served_meanwhile = site.get("/")[0] == 200 and time.monotonic() - t < 1
        s.settimeout(0.25)
        try:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
        except socket.timeout:
            pass
    took = time.monotonic() - started
    s.close()
    check(served_meanwhile, "others are served while a slow client dribbles")
    check(answer.startswith(b"HTTP/1.1 408") and took < READ_TIMEOUT + 3,
          "a slow client gets 408 and is cut off after %.1f s (limit %d s)" % (took, READ_TIMEOUT))
    # One that opens a connection and sends nothing is closed as quietly.
    s = sc.connect(site.port, timeout=15)
    started = time.monotonic()
    closed = s.recv(10) == b""
    check(closed and time.monotonic() - started < READ_TIMEOUT + 3, "an idle connection is closed after the limit")
    s.close()


def test_trusted_proxy(tmp, site):
    """The client as the trusted proxy says, only from the trusted proxy."""
    data = os.path.join(tmp, "proxied")
    os.makedirs(data)
    proxied = Server(PORT + 1, data, "--trusted-proxy", "127.0.0.1").start()
    try:
        proxied.get("/hDetails.asp", headers={"X-Forwarded-For": "198.51.100.7, 203.0.113.9"})
        site.get("/hDetails.asp", headers={"X-Forwarded-For": "203.0.113.9"})
        check(" GET /hDetails.asp 200 " in proxied.log_text() and "203.0.113.9\n" in proxied.log_text()
              and "203.0.113.9" not in site.log_text(), "X-Forwarded-For is believed only from a trusted proxy")
    finally:
        check(proxied.stop() == 0, "the instance behind a proxy stops with status 0 on SIGTERM")


def main():
    tmp = tempfile.mkdtemp(prefix="qex-site-server-")
    try:
        data = os.path.join(tmp, "sqlite")
        os.makedirs(data)
        site = Server(PORT, data).start()
        try:
            test_routes(site)
            test_listing(site)
            test_slow_client(site)
            test_trusted_proxy(tmp, site)
        finally:
            check(site.stop() == 0, "the SQLite site stops with status 0 on SIGTERM")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
