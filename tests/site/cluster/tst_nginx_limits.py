#!/usr/bin/env python3
"""nginx in front of two instances (scripts/site-cluster.sh, the shipped configuration
rendered for loopback), under connection floods and with its instances gone:

- an IPv6 client is counted per /64 (the shipped map, run by nginx);
- 200 idle keep-alive connections from one address do not slow a reader from another, and
  nginx lets them go after its keep-alive time;
- 200 connections from one address that each hold a request open (a client that does not
  read): those past the per-client limit are refused with the site's 429 page, and a reader
  from another address still gets GET / within a second;
- nginx's own error pages are the site's, and cannot be fetched as content;
- /healthz answers the machine itself only;
- the list is kept for at most a second: a new entry is on it within a second, a marked list
  and the score form are never kept, and the list is still served when every instance is down.

    tst_nginx_limits.py PROGRAM PORT

Ports PORT..PORT+3; addresses 127.0.0.1 to 127.0.0.5, all on loopback.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

PROGRAM, PORT = sys.argv[1], int(sys.argv[2])
CLUSTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "site-cluster.sh")
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def code(s):
    text = str(s)
    return "W%dI%dL%dO%d" % (2 * s + 1015, s - int(text[0]), 7 * s, s)


def connect(source, rcvbuf=None, timeout=10):
    s = socket.socket()
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", PORT))
    return s


def read_answer(s):
    """One HTTP answer from a socket: (status, headers, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed before an answer")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:])}
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        rest += chunk
    return status, headers, rest[:length].decode("utf-8", "replace")


def request(method, path, source="127.0.0.1", body=None, headers=None, timeout=10):
    with connect(source, timeout=timeout) as s:
        extra = "".join("%s: %s\r\n" % kv for kv in (headers or {}).items())
        data = body.encode() if body else b""
        if body is not None:
            extra += "Content-Length: %d\r\n" % len(data)
        s.sendall(("%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%sConnection: close\r\n\r\n" % (method, path, extra)).encode()
                  + data)
        return read_answer(s)


def site_page(body, title=None):
    return ('<link rel="stylesheet" href="/site.css">' in body and '<a href="/">QEX Hangman</a>' in body
            and "nginx" not in body and (title is None or "<h1>%s</h1>" % title in body))


def timed_home(source):
    t0 = time.monotonic()
    try:
        status = request("GET", "/", source=source, timeout=5)[0]
    except OSError:
        status = 0
    return status, time.monotonic() - t0


def idle_flood():
    idle = []
    for _ in range(200):
        s = connect("127.0.0.3")
        s.sendall(b"GET /hHowToPlay.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        idle.append(s)
    statuses = [read_answer(s)[0] for s in idle]
    check(statuses.count(200) == 200, "200 keep-alive connections from 127.0.0.3 each had a page (%d)" % statuses.count(200))
    status, took = timed_home("127.0.0.2")
    check(status == 200 and took < 1.0, "while they idle, GET / from 127.0.0.2 answers in %.0f ms" % (took * 1000))
    # nginx lets idle connections go after its keep-alive time (15 s), so they cannot pile up.
    deadline = time.monotonic() + 25
    open_ = list(idle)
    while open_ and time.monotonic() < deadline:
        for s in list(open_):
            s.settimeout(0.01)
            try:
                if s.recv(1) == b"":
                    open_.remove(s)
            except socket.timeout:
                pass
            except OSError:
                open_.remove(s)
        time.sleep(0.2)
    check(not open_, "nginx closed the idle connections within 25 s (%d still open)" % len(open_))
    for s in idle:
        s.close()


def busy_flood():
    # A client that asks for the screenshot over and over on each connection and reads
    # nothing: each connection holds a request whose answer nginx cannot finish sending.
    ask = b"GET /docs/main-midround.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" * 300
    held = []
    for _ in range(200):
        s = connect("127.0.0.4", rcvbuf=4096)
        s.setblocking(False)
        try:
            s.sendall(ask)
        except BlockingIOError:
            pass
        held.append(s)
        time.sleep(0.002)
    time.sleep(0.5)
    status, took = timed_home("127.0.0.2")
    check(status == 200 and took < 1.0,
          "while 200 connections from 127.0.0.4 hold requests, GET / from 127.0.0.2 answers in %.0f ms" % (took * 1000))
    firsts, refusal = [], ""
    for s in held:
        s.setblocking(True)
        s.settimeout(5)
        try:
            st, headers, body = read_answer(s)
        except (OSError, ValueError):
            st, body = 0, ""
        firsts.append(st)
        if st == 429 and not refusal:
            refusal = body
    refused, served = firsts.count(429), firsts.count(200)
    check(refused >= 150 and served <= 40 and refused + served == 200,
          "connections past the per-client limit are refused with 429 (%d refused, %d served, others %s)"
          % (refused, served, sorted(set(firsts) - {200, 429})))
    check(site_page(refusal, "Too many requests"), "the refusal is the site's 429 page")
    for s in held:
        s.close()
    # The machine itself is not counted: the operator's tools work during a flood.
    status, took = timed_home("127.0.0.1")
    check(status == 200, "GET / from the machine itself answers after the flood")


def error_pages():
    # What nginx answers by itself, from a client's request.
    big = "x" * 10000
    cases = [
        ("a request without Host", lambda: request_raw(b"GET / HTTP/1.1\r\n\r\n"), 400, "Bad request"),
        ("a form of 10 kB", lambda: request("POST", "/hGetScore.asp", body=big,
                                            headers={"Content-Type": "application/x-www-form-urlencoded"}),
         413, "Request too large"),
        ("/healthz from another address", lambda: request("GET", "/healthz", source="127.0.0.2"), 403, "Not for the public"),
        ("an error page asked for as content", lambda: request("GET", "/errors/503.html", source="127.0.0.2"), 404,
         "Page not found"),
        ("another error page asked for as content", lambda: request("GET", "/errors/429.html"), 404, "Page not found"),
    ]
    for what, send, want, title in cases:
        status, headers, body = send()
        check(status == want and site_page(body, title), "%s: %d in the site's style (got %d)" % (what, want, status))
    check(request("GET", "/healthz")[0] == 200, "/healthz answers the machine itself")
    # Score pages past the page limit from one address: the site's 429 page.
    statuses = [request("GET", "/hGetScore.asp?score=" + code(3), source="127.0.0.5")[0] for _ in range(80)]
    status, headers, body = request("GET", "/hGetScore.asp?score=" + code(3), source="127.0.0.5")
    check(429 in statuses and status == 429 and site_page(body, "Too many requests"),
          "score pages past the page limit get the site's 429 page (%d of 80)" % statuses.count(429))


def request_raw(data):
    with connect("127.0.0.1") as s:
        s.sendall(data)
        return read_answer(s)


def list_cache(cluster_dir):
    first = request("GET", "/hGetScoreList.asp")
    again = request("GET", "/hGetScoreList.asp")
    check(first[0] == 200 and again[1].get("x-cache-status") == "HIT", "the list is kept by nginx (%s then %s)"
          % (first[1].get("x-cache-status"), again[1].get("x-cache-status")))
    forms = [request("GET", "/hGetScore.asp?score=" + code(40), source="127.0.0.2") for _ in range(2)]
    tokens = [re.search(r'name="token" value="([^"]+)"', f[2]).group(1) for f in forms]
    check(tokens[0] != tokens[1] and "x-cache-status" not in forms[0][1], "each score page has a form of its own")
    body = urllib.parse.urlencode({"score": code(40), "token": tokens[0], "name": "Fresh Forty"})
    status, headers, _ = request("POST", "/hGetScore.asp", source="127.0.0.2", body=body,
                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    listed = time.monotonic()
    check(status == 303, "a listing through nginx is taken (%d)" % status)
    marked = request("GET", headers.get("location", "/"))
    check(marked[0] == 200 and "Fresh Forty" in marked[2] and marked[1].get("x-cache-status") == "BYPASS",
          "the marked list shows the entry at once and is not kept (%s)" % marked[1].get("x-cache-status"))
    seen = False
    while time.monotonic() - listed < 3 and not seen:
        seen = "Fresh Forty" in request("GET", "/hGetScoreList.asp")[2]
        took = time.monotonic() - listed
        time.sleep(0.02)
    check(seen and took <= 1.1, "the new entry is on the plain list after %.0f ms" % (took * 1000))

    # Every instance down: the list stays, with the entry; a page only an instance makes is
    # the site's 502.
    for i in (1, 2):
        subprocess.run([CLUSTER, "instance", "kill", str(i), "--dir", cluster_dir], check=True, timeout=60)
    statuses, stale = [], 0
    for _ in range(10):
        st, headers, body = request("GET", "/hGetScoreList.asp")
        statuses.append(st)
        stale += st == 200 and "Fresh Forty" in body and headers.get("x-cache-status") in ("STALE", "HIT")
        time.sleep(0.2)
    check(stale == 10, "with every instance down the list is still served, with the entry (%s)" % statuses)
    st, _, body = request("GET", "/qexAD.htm")
    check(st == 502 and site_page(body, "Back in a moment"), "a page only the instances make is the site's 502 (%d)" % st)
    st, _, body = request("GET", "/hHowToPlay.asp")
    check(st == 200, "static pages are served without instances")
    for i in (1, 2):
        subprocess.run([CLUSTER, "instance", "start", str(i), "--dir", cluster_dir], check=True, timeout=60)


def ipv6_groups():
    """The shipped map that counts an IPv6 client per /64, run by nginx itself: a small
    server of the test's own takes the client's address from a header (realip) and answers
    with the key the map makes of it."""
    conf = open(os.path.join(os.path.dirname(CLUSTER), "..", "site", "deploy", "nginx.conf")).read()
    block = re.search(r"^map \$remote_addr \$qex_client \{.*?^\}$", conf, re.S | re.M).group(0)
    work = tempfile.mkdtemp(prefix="qex-nginx-map-")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write("""worker_processes 1;
pid %(w)s/nginx.pid;
error_log %(w)s/error.log warn;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path %(w)s/body;
    proxy_temp_path %(w)s/proxy;
    fastcgi_temp_path %(w)s/fastcgi;
    uwsgi_temp_path %(w)s/uwsgi;
    scgi_temp_path %(w)s/scgi;
    %(map)s
    server {
        listen 127.0.0.1:%(port)d;
        set_real_ip_from 127.0.0.1;
        real_ip_header X-Real-IP;
        location / { return 200 "$qex_client"; }
    }
}
""" % {"w": work, "map": block, "port": port})
    nginx = ["nginx", "-p", work + "/", "-c", work + "/nginx.conf", "-e", work + "/error.log"]
    try:
        subprocess.run(nginx, check=True, timeout=30, capture_output=True)
        # address as a client sends it, the /64 it is counted in
        table = [
            ("2001:db8:1:2:3:4:5:6", "2001:db8:1:2"),
            ("2001:DB8:1:2:0:0:0:9", "2001:db8:1:2"),
            ("2001:db8:1:2::ffff", "2001:db8:1:2"),
            ("2001:db8:0:1:0:0:0:1", "2001:db8:0:1"),
            ("2001:db8:1::5", "2001:db8:1:0"),
            ("2001:db8::5", "2001:db8:0:0"),
            ("2001:db8::", "2001:db8:0:0"),
            ("2001::5", "2001:0:0:0"),
            ("1:0:0:2:3:4:5:6", "1:0:0:2"),
            ("1:0:0:0:2:3:4:5", "1:0:0:0"),
            ("0:0:1:2:3:4:5:6", "0:0:1:2"),
            ("0:0:0:1:2:3:4:5", "0:0:0:1"),
            ("0:1:2:3:4:5:6:7", "0:1:2:3"),
            ("1:0:2:3:4:5:6:7", "1:0:2:3"),
            ("1:2:0:3:4:5:6:7", "1:2:0:3"),
            ("::1", "0:0:0:0"),
            ("fe80::1:2:3:4", "fe80:0:0:0"),
        ]
        for address, group in table:
            status, _, body = 0, None, ""
            for _ in range(50):
                try:
                    status, _, body = _get(port, address)
                    break
                except OSError:
                    time.sleep(0.1)
            check(status == 200 and body == group, "nginx counts %s in %s (got %r)" % (address, group, body))
    finally:
        subprocess.run(nginx + ["-s", "stop"], timeout=30, capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def _get(port, address):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(("GET / HTTP/1.1\r\nHost: x\r\nX-Real-IP: %s\r\nConnection: close\r\n\r\n" % address).encode())
        return read_answer(s)


def main():
    cluster_dir = tempfile.mkdtemp(prefix="qex-nginx-limits-")
    try:
        r = subprocess.run([CLUSTER, "start", "--port", str(PORT), "--instances", "2", "--bin", PROGRAM,
                            "--dir", cluster_dir], capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            print(r.stdout + r.stderr)
            check(False, "the cluster starts")
            return 1
        for part in (ipv6_groups, error_pages, list_cache, busy_flood, idle_flood):
            try:
                part(cluster_dir) if part is list_cache else part()
            except Exception as e:  # one broken part must not hide the others' results
                check(False, "%s raised %r" % (part.__name__, e))
    finally:
        subprocess.run([CLUSTER, "stop", "--dir", cluster_dir], capture_output=True, timeout=120)
        shutil.rmtree(cluster_dir, ignore_errors=True)
    if failures:
        print("%d FAILED" % len(failures))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
