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

Ports PORT..PORT+3 for the cluster, PORT+4 for an nginx of the test's own that runs the shipped
map; addresses 127.0.0.1 to 127.0.0.5, all on loopback.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402

PROGRAM, PORT = os.path.abspath(sys.argv[1]), int(sys.argv[2])
MAP_PORT = PORT + 4
check = sc.Checks()
code = sc.score_code


def connect(source, rcvbuf=None, timeout=10):
    return sc.connect(PORT, source=source, timeout=timeout, rcvbuf=rcvbuf)


def read_answer(s):
    """One HTTP answer from a socket: (status, headers, body); status 0 when it is no HTTP answer."""
    r = sc.read_answer(s)
    return r.status or 0, r.headers, r.text


def request(method, path, source="127.0.0.1", body=None, headers=None, timeout=10):
    r = sc.request(PORT, method, path, body=body, headers=headers, source=source, timeout=timeout)
    return r.status, r.headers, r.text


def site_page(body, title=None):
    """One of the site's pages, not one of nginx's."""
    return sc.site_page(body, title) and "nginx" not in body


def timed_home(source):
    r = sc.try_request(PORT, "GET", "/", source=source, timeout=5)
    return r.status, r.seconds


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
        open_ = [s for s in open_ if not sc.closed_by_server(s, wait=0.01)]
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
    r = sc.raw_request(PORT, data, timeout=10)
    return r.status or 0, r.headers, r.text


def list_cache(cluster):
    first = request("GET", "/hGetScoreList.asp")
    again = request("GET", "/hGetScoreList.asp")
    check(first[0] == 200 and again[1].get("x-cache-status") == "HIT", "the list is kept by nginx (%s then %s)"
          % (first[1].get("x-cache-status"), again[1].get("x-cache-status")))
    forms = [request("GET", "/hGetScore.asp?score=" + code(40), source="127.0.0.2") for _ in range(2)]
    filled = [sc.ScoreForm(f[2]) for f in forms]
    check(filled[0].token != filled[1].token and "x-cache-status" not in forms[0][1],
          "each score page has a form of its own")
    status, headers, _ = request("POST", filled[0].action, source="127.0.0.2", body=filled[0].body("Fresh Forty"))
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
        cluster.instance("kill", i)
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
        cluster.instance("start", i)


def ipv6_groups():
    """The shipped map that counts an IPv6 client per /64, run by nginx itself: a small
    server of the test's own takes the client's address from a header (realip) and answers
    with the key the map makes of it."""
    with open(sc.NGINX_CONF) as f:
        conf = f.read()
    block = re.search(r"^map \$remote_addr \$qex_client \{.*?^\}$", conf, re.S | re.M).group(0)
    work = tempfile.mkdtemp(prefix="qex-nginx-map-")
    port = MAP_PORT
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
                    r = sc.request(port, "GET", "/", headers={"X-Real-IP": address}, timeout=5)
                    status, body = r.status, r.text
                    break
                except OSError:
                    time.sleep(0.1)
            check(status == 200 and body == group, "nginx counts %s in %s (got %r)" % (address, group, body))
    finally:
        subprocess.run(nginx + ["-s", "stop"], timeout=30, capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def main():
    cluster = sc.Cluster(PROGRAM, PORT, instances=2)
    try:
        cluster.start()
    except AssertionError as e:
        cluster.stop()
        check(False, "the cluster starts: %s" % e)
        return check.finish()
    try:
        for part in (ipv6_groups, error_pages, list_cache, busy_flood, idle_flood):
            try:
                part(cluster) if part is list_cache else part()
            except Exception as e:  # one broken part must not hide the others' results
                check(False, "%s raised %r" % (part.__name__, e))
    finally:
        cluster.stop()
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
