#!/usr/bin/env python3
"""The site program over real HTTP on loopback: routes and headers, the score form, hostile
input, slow clients, a full disk, two instances on one PostgreSQL (one list, one use per
token), PostgreSQL stopped and started again, and SIGTERM in the middle of a burst of listings.

    tst_site_http.py PROGRAM PGSERVER_SH PGDIR

PGDIR holds the PostgreSQL server that the CTest fixture started (pgserver.sh start PGDIR).
Every loop is bounded in count and time; nothing leaves 127.0.0.1.
"""
import hashlib
import hmac
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

PROGRAM, PGSERVER, PGDIR = sys.argv[1:4]
HOST = "127.0.0.1"
PORT_SQLITE, PORT_A, PORT_B, PORT_FULL, PORT_TERM = 18060, 18061, 18062, 18063, 18064
READ_TIMEOUT = 2

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def code(s):
    text = str(s)
    return "W%dI%dL%dO%d" % (2 * s + 1015, s - int(text[0]), 7 * s, s)


class Server:
    def __init__(self, port, data, *extra):
        self.port = port
        self.data = data
        self.log = open(os.path.join(data, "server-%d.log" % port), "ab+")
        self.args = [PROGRAM, "--listen", "%s:%d" % (HOST, port), "--data", data,
                     "--read-timeout", str(READ_TIMEOUT),
                     # These tests list thousands of names from one address; tst_flood.py tests the limits.
                     "--listings-per-minute", "0", "--client-listings-per-minute", "0", *extra]
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(self.args, stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("the site stopped at start: exit %s" % self.proc.returncode)
            try:
                socket.create_connection((HOST, self.port), timeout=0.5).close()
                return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("the site did not start listening on %d" % self.port)

    def stop(self, sig=signal.SIGTERM, wait=15):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(wait)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode

    def log_text(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def request(self, method, path, body=None, headers=None, timeout=10):
        conn = http.client.HTTPConnection(HOST, self.port, timeout=timeout)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            return r.status, dict((k.lower(), v) for k, v in r.getheaders()), r.read().decode("utf-8", "replace")
        finally:
            conn.close()

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post(self, fields, **kw):
        body = fields if isinstance(fields, (bytes, str)) else urllib.parse.urlencode(fields)
        return self.request("POST", "/hGetScore.asp", body=body,
                            headers={"Content-Type": "application/x-www-form-urlencoded"}, **kw)

    def token(self, score):
        status, _, body = self.get("/hGetScore.asp?score=" + code(score))
        m = re.search(r'name="token" value="([^"]+)"', body)
        return m.group(1) if status == 200 and m else None

    def raw(self, data, timeout=10):
        """Sends bytes as they stand and returns the status of the answer (0: none)."""
        with socket.create_connection((HOST, self.port), timeout=timeout) as s:
            s.sendall(data)
            got = b""
            try:
                while b"\r\n" not in got:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    got += chunk
            except (ConnectionResetError, socket.timeout):
                pass
        m = re.match(rb"HTTP/1\.[01] (\d{3})", got)
        return int(m.group(1)) if m else 0


def entries(data, *db):
    out = subprocess.run([PROGRAM, "list", "--data", data, *db], capture_output=True, text=True, timeout=30)
    rows = [line.split("\t") for line in out.stdout.splitlines()[1:]]
    return {int(r[0]): r for r in rows}


def html_problems(body):
    """What HTML Tidy finds wrong with a page (empty when it is clean HTML5)."""
    r = subprocess.run(["tidy", "-q", "-e", "--show-warnings", "yes"], input=body.encode(), capture_output=True,
                       timeout=30)
    return r.stderr.decode().strip() if r.returncode != 0 else ""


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


# --- Hostile input -------------------------------------------------------------------------

def test_hostile(site, data):
    before = entries(data)
    token = site.token(7)
    secret = open(os.path.join(data, "secret"), "rb").read()

    def signed(score, expires, ident="0" * 32):
        payload = "v1.%d.%d.%s" % (score, expires, ident)
        return payload + "." + hmac.new(secret, payload.encode(), hashlib.sha256).hexdigest()

    def form(score, tok, name):
        return "score=%s&token=%s&name=%s" % (code(score), urllib.parse.quote(tok, safe=""), name)

    def post(body):
        return ("POST /hGetScore.asp HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)).encode() + body.encode()

    def get(target):
        return ("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % target).encode()

    cases = [
        ("header too large", b"GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"a" * 20000 + b"\r\n\r\n", 431),
        ("request line too large", get("/" + "a" * 20000), 431),
        ("body too large", post("name=" + "a" * 100000), 413),
        ("garbage request line", b"HELLO THERE\r\n\r\n", 400),
        ("bad header line", b"GET / HTTP/1.1\r\nHost x\r\n\r\n", 400),
        ("path climbing", get("/../../etc/passwd"), 400),
        ("path climbing, encoded", get("/docs/%2e%2e/%2e%2e/etc/passwd"), 400),
        ("path climbing, backslashes", get("/docs/..%5c..%5cetc%5cpasswd"), 400),
        ("overlong UTF-8 dots", get("/%C0%AE%C0%AE/etc/passwd"), 400),
        ("invalid UTF-8 in path", get("/%FF%FE"), 400),
        ("percent-encoded route", get("/%68GetScoreList.asp"), 200),
        ("absolute URL", get("http://elsewhere.example/"), 400),
        ("code with a sign", get("/hGetScore.asp?score=W1021I0L21O%2B3"), 400),
        ("code with a minus", get("/hGetScore.asp?score=W1009I-4L-21O-3"), 400),
        ("code with leading zeros", get("/hGetScore.asp?score=W1021I0L21O003"), 400),
        ("code above 4681", get("/hGetScore.asp?score=" + code(4682)), 400),
        ("code inconsistent", get("/hGetScore.asp?score=W1021I0L22O3"), 400),
        ("code with overlong UTF-8", get("/hGetScore.asp?score=W1021I0L21O%C0%B3"), 400),
        ("score key repeated", get("/hGetScore.asp?score=W1021I0L21O3&score=W1021I0L21O3"), 400),
        ("extra key", get("/hGetScore.asp?score=W1021I0L21O3&admin=1"), 400),
        ("name with HTML", post(form(7, token, "%3Cb%3EAnn%3C%2Fb%3E")), 400),
        ("name with a script", post(form(7, token, "%3Cscript%3Ealert(1)%3C%2Fscript%3E")), 400),
        ("name with SQL", post(form(7, token, "x%27%3B+DELETE+FROM+entries%3B--")), 400),
        ("invalid UTF-8 in the name", post(form(7, token, "Zo%EB")), 400),
        ("overlong UTF-8 in the name", post(form(7, token, "%C0%BCb%C0%BE")), 400),
        ("forged S in the form", post(form(4000, token, "Ann")), 400),
        ("forged S in the token", post(form(4000, token.replace("v1.7.", "v1.4000.", 1), "Ann")), 400),
        ("token signed with another key", post(form(7, "v1.7.9999999999.%s.%s" % ("0" * 32, "a" * 64), "Ann")), 400),
        ("expired token", post(form(7, signed(7, int(time.time()) - 10), "Ann")), 400),
        ("repeated name", post(form(7, token, "Ann") + "&name=Bob"), 400),
        ("extra field", post(form(7, token, "Ann") + "&admin=1"), 400),
        ("form as text/plain",
         b"POST /hGetScore.asp HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", 415),
    ]
    for name, data_bytes, status in cases:
        got = site.raw(data_bytes)
        check(got == status, "hostile: %s answers %d (got %d)" % (name, status, got))
        after, _, _ = site.get("/")
        check(after == 200, "hostile: the next request after '%s' is served" % name)
    check(entries(data) == before, "hostile: nothing was stored")

    # The token survived every refusal: it lists once, then is replayed in vain.
    status, _, _ = site.post(form(7, token, "Ann"))
    check(status == 303, "the form refused above still lists once")
    check(site.raw(post(form(7, token, "Ann"))) == 409, "hostile: a replayed token answers 409")
    check(len(entries(data)) == len(before) + 1, "hostile: exactly one entry from all of that")


def test_slow_client(site):
    # A client that sends a byte now and then is cut off after the read time limit, and the
    # site serves others meanwhile.
    s = socket.create_connection((HOST, site.port), timeout=15)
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
    s = socket.create_connection((HOST, site.port), timeout=15)
    started = time.monotonic()
    closed = s.recv(10) == b""
    check(closed and time.monotonic() - started < READ_TIMEOUT + 3, "an idle connection is closed after the limit")
    s.close()


# --- Faults ----------------------------------------------------------------------------------

def test_disk_full(tmp):
    mount = os.path.join(tmp, "full")
    os.makedirs(mount)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", mount], capture_output=True).returncode != 0:
        print("SKIP  disk full: cannot mount a small tmpfs here (needs root)")
        return
    try:
        logs = os.path.join(tmp, "full-logs")
        os.makedirs(logs)
        site = Server(PORT_FULL, mount)
        site.log.close()
        site.log = open(os.path.join(logs, "server.log"), "ab+")
        site.start()
        listed, refused, answer = [], 0, ""
        for i in range(3000):
            token = site.token(5)
            if token is None:
                break
            status, headers, body = site.post({"score": code(5), "token": token, "name": "Filler %d" % i})
            if status == 303:
                listed.append(int(headers["location"].rsplit("=", 1)[1]))
            elif status == 503:
                refused += 1
                answer = body
                if refused >= 3:
                    break
            else:
                break
        check(refused >= 1 and "cannot take new entries" in answer,
              "a full disk gives a clear 503 page (%d listed, then refused)" % len(listed))
        check(site.get("/hGetScoreList.asp")[0] == 200 and site.get("/")[0] == 200,
              "pages and the list are still served on a full disk")
        site.stop()
        stored = entries(mount)
        check(sorted(stored) == sorted(listed),
              "a full disk leaves nothing half-written: %d answered 303, %d stored" % (len(listed), len(stored)))

        # The same directory made read-only: the site starts, shows the list, refuses listings.
        if subprocess.run(["mount", "-o", "remount,ro", mount], capture_output=True).returncode != 0:
            print("SKIP  read-only data directory: cannot remount read-only")
            return
        site.start()
        token = site.token(6)
        status, headers, body = site.post({"score": code(6), "token": token, "name": "Read only"})
        check(status == 503 and "cannot take new entries" in body and headers.get("retry-after"),
              "a read-only data directory gives a clear 503 page for a listing (got %d)" % status)
        status, _, body = site.get("/hGetScoreList.asp")
        check(status == 200 and "Filler 0" in body, "the list is served from a read-only data directory")
        site.stop()
        check(entries(mount) == stored, "nothing was written to the read-only directory")
    finally:
        subprocess.run(["umount", "-l", mount])


def pg(*args):
    return subprocess.run([PGSERVER, *args, PGDIR], capture_output=True, text=True, timeout=120)


def test_postgres(tmp):
    uri = pg("uri").stdout.strip()
    subprocess.run(["psql", "-q", "-X", uri, "-c", "DROP TABLE IF EXISTS entries, used_tokens, schema_migrations"],
                   check=True, capture_output=True)
    data = os.path.join(tmp, "pg-data")
    os.makedirs(data)
    a = Server(PORT_A, data, "--database", uri, "--trusted-proxy", "127.0.0.1").start()
    b = Server(PORT_B, data, "--database", uri).start()
    try:
        # One list for both instances, within a second.
        token = a.token(33)
        status, headers, _ = a.post({"score": code(33), "token": token, "name": "Via A"})
        check(status == 303, "instance A lists")
        started = time.monotonic()
        seen = False
        while time.monotonic() - started < 3 and not seen:
            seen = "Via A" in b.get("/hGetScoreList.asp")[2]
            if not seen:
                time.sleep(0.02)
        took = time.monotonic() - started
        check(seen and took < 1.0, "the entry listed through A is on B's list after %.0f ms" % (took * 1000))
        check(b.post({"score": code(33), "token": token, "name": "Via B"})[0] == 409,
              "a token used on A is refused on B")
        token_b = a.token(40)
        check(b.post({"score": code(40), "token": token_b, "name": "Made on A"})[0] == 303,
              "a form from A lists on B (one secret for both)")

        # The client as the trusted proxy says, only from the trusted proxy.
        a.get("/hDetails.asp", headers={"X-Forwarded-For": "198.51.100.7, 203.0.113.9"})
        b.get("/hDetails.asp", headers={"X-Forwarded-For": "203.0.113.9"})
        check(" GET /hDetails.asp 200 " in a.log_text() and "203.0.113.9\n" in a.log_text()
              and "203.0.113.9" not in b.log_text(), "X-Forwarded-For is believed only from a trusted proxy")

        # PostgreSQL stopped: clear 503s at once, the cached list still served; then back.
        pending = a.token(41)
        check(pg("stop").returncode == 0, "PostgreSQL stopped")
        t = time.monotonic()
        status, headers, body = a.post({"score": code(41), "token": pending, "name": "During the gap"}, timeout=15)
        took = time.monotonic() - t
        check(status == 503 and headers.get("retry-after") and "try again" in body and took < 6,
              "a listing while PostgreSQL is down answers 503 with Retry-After in %.2f s" % took)
        status, headers, _ = b.get("/healthz", timeout=15)
        check(status == 503 and headers.get("retry-after"), "healthz answers 503 while PostgreSQL is down")
        status, _, body = b.get("/hGetScoreList.asp", timeout=15)
        check(status == 200 and "Via A" in body, "the list is still served from the cache while PostgreSQL is down")
        check(pg("start").returncode == 0, "PostgreSQL started again")
        t = time.monotonic()
        recovered = False
        while time.monotonic() - t < 20 and not recovered:
            recovered = a.get("/healthz")[0] == 200 and b.get("/healthz")[0] == 200
            if not recovered:
                time.sleep(0.2)
        check(recovered, "both instances reconnect by themselves (%.1f s)" % (time.monotonic() - t))
        status, _, _ = a.post({"score": code(41), "token": pending, "name": "After the gap"})
        check(status == 303, "the form refused during the gap lists afterwards")
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and "After the gap" not in b.get("/hGetScoreList.asp")[2]:
            time.sleep(0.05)
        check("After the gap" in b.get("/hGetScoreList.asp")[2], "B's list follows after the reconnection")
        names = [r[2] for r in entries(data, "--database", uri).values()]
        check(sorted(names) == ["After the gap", "Made on A", "Via A"], "PostgreSQL holds exactly the listed entries")

        # The operator hides an entry: gone from both lists.
        victim = [i for i, r in entries(data, "--database", uri).items() if r[2] == "Via A"][0]
        hid = subprocess.run([PROGRAM, "hide", str(victim), "--database", uri], capture_output=True, timeout=30)
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline and any("Via A" in s.get("/hGetScoreList.asp")[2] for s in (a, b)):
            time.sleep(0.05)
        on_a = "Via A" in a.get("/hGetScoreList.asp")[2]
        on_b = "Via A" in b.get("/hGetScoreList.asp")[2]
        check(hid.returncode == 0 and not on_a and not on_b,
              "a hidden entry leaves both lists (hide: %d %s; still on A: %s, on B: %s)"
              % (hid.returncode, hid.stderr.decode().strip(), on_a, on_b))
    finally:
        if pg("start").returncode != 0:
            pass
        check(a.stop() == 0 and b.stop() == 0, "both instances stop with status 0 on SIGTERM")


def test_sigterm(tmp):
    data = os.path.join(tmp, "term")
    os.makedirs(data)
    site = Server(PORT_TERM, data).start()
    idle = socket.create_connection((HOST, PORT_TERM))  # a kept-alive client doing nothing
    answered = []
    lock = threading.Lock()
    stop = threading.Event()

    def lister(n):
        for i in range(200):
            if stop.is_set():
                return
            try:
                token = site.token(9)
                if token is None:
                    return
                status, headers, _ = site.post({"score": code(9), "token": token, "name": "Burst %d %d" % (n, i)},
                                               timeout=10)
            except OSError:
                return
            if status == 303:
                with lock:
                    answered.append(int(headers["location"].rsplit("=", 1)[1]))

    threads = [threading.Thread(target=lister, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    time.sleep(0.5)
    t0 = time.monotonic()
    site.proc.send_signal(signal.SIGTERM)
    try:
        status = site.proc.wait(15)
    except subprocess.TimeoutExpired:
        site.proc.kill()
        status = "hung"
    took = time.monotonic() - t0
    stop.set()
    for t in threads:
        t.join(30)
    idle.close()
    check(status == 0 and took < 5, "SIGTERM during a burst: exit %s after %.2f s" % (status, took))
    stored = entries(data)
    missing = [i for i in answered if i not in stored]
    check(len(answered) > 0 and not missing,
          "every listing answered 303 before SIGTERM is stored (%d answered, %d stored)" % (len(answered), len(stored)))
    restarted = Server(PORT_TERM, data).start()
    _, _, body = restarted.get("/hGetScoreList.asp")
    check(body.count("Burst ") == min(100, len(stored)), "after a restart the list shows them")
    restarted.stop()


def main():
    tmp = tempfile.mkdtemp(prefix="qex-site-http-")
    try:
        data = os.path.join(tmp, "sqlite")
        os.makedirs(data)
        site = Server(PORT_SQLITE, data).start()
        try:
            test_routes(site)
            test_listing(site)
            test_hostile(site, data)
            test_slow_client(site)
        finally:
            check(site.stop() == 0, "the SQLite site stops with status 0 on SIGTERM")
        test_disk_full(tmp)
        test_postgres(tmp)
        test_sigterm(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    for f in failures:
        print("  " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
