"""What the cluster tests share: the cluster as scripts/site-cluster.sh starts it, one instance
of the site on SQLite, plain HTTP on loopback (from any 127.x.y.z source address, so that
drivers look like many players to nginx's per-address limit), the score form, the store as
the operator's `list` command prints it, and a bounded load driver.

Every request goes to 127.0.0.1; every loop is bounded in count and in time."""

import hashlib
import hmac
import html
import html.parser
import http.client
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLUSTER_SCRIPT = os.path.join(REPO, "scripts", "site-cluster.sh")


def log(*args):
    print(*args, flush=True)


def score_code(s):
    """The code the game sends for a streak S."""
    return f"W{2 * s + 1015}I{s - int(str(s)[0])}L{7 * s}O{s}"


def source_address(n):
    """The n-th of many loopback source addresses (127.0.x.y), one player each."""
    n %= 250 * 250
    return f"127.0.{1 + n // 250}.{1 + n % 250}"


class Response:
    def __init__(self, status, headers, body, seconds):
        self.status = status
        self.headers = headers  # lower-case names
        self.body = body
        self.seconds = seconds

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")

    def __repr__(self):
        return f"<{self.status} {self.text[:120]!r}>"


def request(port, method, path, body=None, headers=None, source="127.0.0.1", timeout=15):
    """One request on a fresh connection. Raises OSError/HTTPException when the connection
    fails, as a player's browser would see it."""
    start = time.monotonic()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        hdrs = dict(headers or {})
        if body is not None and isinstance(body, str):
            body = body.encode()
        if body is not None:
            hdrs.setdefault("Content-Type", "application/x-www-form-urlencoded")
        conn.request(method, path, body=body, headers=hdrs)
        r = conn.getresponse()
        data = r.read()
        return Response(r.status, {k.lower(): v for k, v in r.getheaders()}, data, time.monotonic() - start)
    finally:
        conn.close()


def raw_request(port, data, timeout=15, source="127.0.0.1"):
    """Sends bytes as they are (with Connection: close in them, or the server waits for more),
    reads until the server closes (or timeout), and returns a
    Response; its status is None when the server closed without an answer."""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0)) as s:
        # No half-close: nginx takes it for a client that has gone and drops the request.
        try:
            s.sendall(data)
        except OSError:
            pass  # the server may answer and close before it has read everything
        chunks = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                c = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not c:
                break
            chunks.append(c)
    return parse_answer(b"".join(chunks), time.monotonic() - start)


def parse_answer(answer, seconds=0.0):
    head, _, body = answer.partition(b"\r\n\r\n")
    m = re.match(rb"HTTP/1\.[01] (\d{3})", head)
    headers = {}
    for line in head.split(b"\r\n")[1:]:
        k, _, v = line.decode("latin-1").partition(":")
        headers[k.strip().lower()] = v.strip()
    return Response(int(m.group(1)) if m else None, headers, body, seconds)


class _FormParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.forms = []
        self._form = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form":
            self._form = {"action": a.get("action", ""), "method": (a.get("method") or "get").lower(), "inputs": []}
            self.forms.append(self._form)
        elif tag in ("input", "textarea") and self._form is not None:
            self._form["inputs"].append((a.get("type", "text").lower(), a.get("name"), a.get("value", "")))

    def handle_endtag(self, tag):
        if tag == "form":
            self._form = None


class ScoreForm:
    """The listing form of a score page: its hidden fields as sent, and the name field."""

    def __init__(self, page_text):
        p = _FormParser()
        p.feed(page_text)
        posts = [f for f in p.forms if f["method"] == "post"]
        if len(posts) != 1:
            raise AssertionError(f"the score page has {len(posts)} listing forms")
        self.action = posts[0]["action"] or "/hGetScore.asp"
        self.hidden = [(n, v) for t, n, v in posts[0]["inputs"] if t == "hidden" and n]
        names = [n for t, n, v in posts[0]["inputs"] if t in ("text", "textarea") and n]
        if len(names) != 1:
            raise AssertionError(f"the score form has {len(names)} name fields")
        self.name_field = names[0]

    @property
    def token(self):
        for n, v in self.hidden:
            if re.fullmatch(r"v1\.\d+\.\d+\.[0-9a-f]{32}\.[0-9a-f]{64}", v):
                return n, v
        raise AssertionError(f"no token among the form's fields {self.hidden}")

    def body(self, name, **replace):
        fields = [(n, replace.get(n, v)) for n, v in self.hidden] + [(self.name_field, name)]
        return urllib.parse.urlencode(fields)


def get_form(port, s, source="127.0.0.1"):
    r = request(port, "GET", "/hGetScore.asp?score=" + score_code(s), source=source)
    if r.status != 200:
        raise AssertionError(f"score page for {s}: {r}")
    return ScoreForm(r.text)


def page_words(text):
    """A page's text as a reader sees it."""
    return " ".join(html.unescape(re.sub(r"<[^>]+>", " ", re.sub(r"(?s)<(style|title)>.*?</\1>", " ", text))).split())


def listed_id(response):
    """The new entry's id from a listing's 303, or None."""
    if response.status != 303:
        return None
    m = re.search(r"[?&]new=(\d+)", response.headers.get("location", ""))
    return int(m.group(1)) if m else None


def sign_token(secret, score, expires, token_id):
    payload = f"v1.{score}.{expires}.{token_id}"
    return payload + "." + hmac.new(secret, payload.encode(), hashlib.sha256).hexdigest()


class Store:
    """The list as the operator's command prints it."""

    def __init__(self, binary, args):
        self.binary = binary
        self.args = list(args)

    def entries(self):
        """{id: (name, streak, hidden)} from `qex-hangman-site list`."""
        out = subprocess.run([self.binary, "list", *self.args], check=True, capture_output=True,
                             text=True, timeout=60).stdout
        entries = {}
        for line in out.splitlines():
            cells = line.split("\t")
            if len(cells) < 6 or not cells[0].isdigit():
                continue
            entries[int(cells[0])] = (cells[2], int(cells[3]), cells[5])
        return entries


def wait_for(predicate, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while True:
        v = predicate()
        if v:
            return v
        if time.monotonic() >= deadline:
            return v
        time.sleep(step)


def pid_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def healthy(port):
    try:
        return request(port, "GET", "/healthz", timeout=2).status == 200
    except (OSError, http.client.HTTPException):
        return False


class Cluster:
    """scripts/site-cluster.sh in a temporary run directory."""

    def __init__(self, binary, port, instances=2, rate=None):
        self.binary = binary
        self.port = port
        self.instances = instances
        self.dir = tempfile.mkdtemp(prefix="qex-cluster-")
        self.rate = rate

    def script(self, *args, check=True):
        return subprocess.run([CLUSTER_SCRIPT, *args, "--dir", self.dir], check=check, timeout=180,
                              capture_output=True, text=True)

    def start(self):
        args = ["start", "--port", str(self.port), "--instances", str(self.instances), "--bin", self.binary]
        if self.rate:
            args += ["--listing-rate", self.rate]
        r = subprocess.run([CLUSTER_SCRIPT, *args, "--dir", self.dir], timeout=300, capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError(f"the cluster did not start:\n{r.stdout}\n{r.stderr}")
        log(r.stdout.strip())
        with open(os.path.join(self.dir, "cluster.env")) as f:
            self.uri = re.search(r"URI='([^']*)'", f.read()).group(1)
        self.store = Store(self.binary, ["--database", self.uri, "--data", os.path.join(self.dir, "data")])
        return self

    def stop(self, keep=False):
        self.script("stop", check=False)
        if not keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop(keep=True)
            raise

    def __exit__(self, kind, value, tb):
        # A failed run keeps its logs.
        if kind is not None:
            log(f"run directory kept: {self.dir}")
            for name in sorted(os.listdir(self.dir)):
                if name.endswith(".log"):
                    with open(os.path.join(self.dir, name), errors="replace") as f:
                        lines = f.readlines()[-15:]
                    log(f"--- {name} (end) ---\n" + "".join(lines))
        self.stop(keep=kind is not None)

    def instance_port(self, i):
        return self.port + i

    def instance(self, action, i):
        self.script("instance", action, str(i))

    def database(self, action):
        self.script("database", action)

    def instance_log(self, i):
        with open(os.path.join(self.dir, f"instance-{i}.log"), errors="replace") as f:
            return f.read()

    def secret(self):
        with open(os.path.join(self.dir, "data", "secret"), "rb") as f:
            return f.read()


class Instance:
    """One instance of the site on SQLite, started directly (not through the cluster)."""

    def __init__(self, binary, port, data):
        self.binary = binary
        self.port = port
        self.data = data
        self.proc = None
        self.store = Store(binary, ["--data", data])
        self.logfile = os.path.join(os.path.dirname(os.path.abspath(data)), f"instance-{port}.log")

    def start(self):
        logf = open(self.logfile, "ab")
        self.proc = subprocess.Popen([self.binary, "serve", "--listen", f"127.0.0.1:{self.port}", "--data", self.data],
                                     stdout=logf, stderr=logf, stdin=subprocess.DEVNULL)
        logf.close()
        if not wait_for(lambda: healthy(self.port) or self.proc.poll() is not None, 30) or self.proc.poll() is not None:
            raise AssertionError(f"the instance did not start:\n{self.log()[-2000:]}")
        return self

    def stop(self, sig=15, seconds=30):
        """Sends a signal and waits a bounded time; returns the exit status."""
        if self.proc is None:
            return None
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(seconds)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError(f"the instance did not stop within {seconds} s of signal {sig}")
        code = self.proc.returncode
        self.proc = None
        return code

    def log(self):
        try:
            with open(self.logfile, errors="replace") as f:
                return f.read()
        except OSError:
            return ""


class Outcome:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.listings = []   # (name, final status, entry id or None, attempts, statuses)
        self.slowest = 0.0
        self.errors = []     # (seconds since start, what)
        self.pages = []      # bodies of non-2xx/3xx answers, a few

    def count(self, key, seconds=0.0):
        with self.lock:
            self.counts[key] = self.counts.get(key, 0) + 1
            self.slowest = max(self.slowest, seconds)

    def summary(self):
        total = sum(self.counts.values())
        parts = ", ".join(f"{k}: {v}" for k, v in sorted(self.counts.items(), key=lambda kv: str(kv[0])))
        return f"{total} requests ({parts}); slowest {self.slowest:.2f} s"


def drive(port, seconds, threads=4, tag="p", list_every=3, retry_statuses=(502, 503, 504), max_listings=5000,
          events=(), retry_seconds=20):
    """Load for a bounded time: each thread alternates reading the list and listing a streak
    under a unique name (a fresh source address each, so no player meets the listing limit).
    A listing whose answer was lost (connection error, 502/503/504) is sent again with the
    same form until it gets an answer or retry_seconds pass: the token decides whether it
    lists. events: [(at seconds, callable)] run by the driver's clock in its own thread.
    Returns an Outcome."""
    out = Outcome()
    start = time.monotonic()
    stop_at = start + seconds
    counter = [0]
    lock = threading.Lock()

    def next_n():
        with lock:
            counter[0] += 1
            return counter[0]

    def note(key, r_or_exc, t0):
        el = time.monotonic() - t0
        out.count(key, el)
        if not isinstance(r_or_exc, Response) or r_or_exc.status >= 400:
            with out.lock:
                out.errors.append((round(t0 - start, 2), key))
                if isinstance(r_or_exc, Response) and len(out.pages) < 20:
                    out.pages.append((r_or_exc.status, r_or_exc.headers, r_or_exc.text))

    def one(method, path, body=None, source="127.0.0.1", kind="list"):
        t0 = time.monotonic()
        try:
            r = request(port, method, path, body=body, source=source, timeout=15)
            note((kind, r.status), r, t0)
            return r
        except (OSError, http.client.HTTPException) as e:
            note((kind, type(e).__name__), e, t0)
            return None

    def worker(w):
        k = 0
        while time.monotonic() < stop_at:
            k += 1
            if k % list_every:
                one("GET", "/hGetScoreList.asp", kind="list")
                continue
            n = next_n()
            if n > max_listings:
                break
            src = source_address(n)
            s = random.randint(1, 4681)
            r = one("GET", "/hGetScore.asp?score=" + score_code(s), source=src, kind="score page")
            if r is None or r.status != 200:
                continue
            form = ScoreForm(r.text)
            name = f"{tag} {n}"
            statuses = []
            give_up = time.monotonic() + retry_seconds
            while True:
                r = one("POST", form.action, form.body(name), source=src, kind="listing")
                statuses.append(r.status if r else None)
                if r is not None and r.status not in retry_statuses:
                    break
                if time.monotonic() >= give_up:
                    break
                time.sleep(0.5)  # a player who retries; well within the listing limit
            with out.lock:
                out.listings.append((name, statuses[-1], listed_id(r) if r else None, len(statuses), statuses))

    def timeline():
        for at, action in sorted(events, key=lambda e: e[0]):
            delay = start + at - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            log(f"  t={time.monotonic() - start:5.2f} s: {getattr(action, '__doc__', None) or action.__name__}")
            action()

    ts = [threading.Thread(target=worker, args=(w,)) for w in range(threads)]
    tl = threading.Thread(target=timeline)
    for t in ts:
        t.start()
    tl.start()
    for t in ts:
        t.join()
    tl.join()
    return out


def require_listed_once(outcome, entries, before, tag, allow_unanswered=False):
    """Fails unless every listing the driver sent is on the list exactly once (check_listings)
    and the list grew by exactly those: every listing sent, or only the ones answered 303 when
    a listing may go unanswered."""
    faults = check_listings(outcome, entries, tag, allow_unanswered)
    require(not faults, "listings lost or doubled:\n  " + "\n  ".join(faults))
    added = (sum(1 for l in outcome.listings if l[1] == 303) if allow_unanswered
             else len(outcome.listings))
    require(len(entries) == before + added, f"{len(entries)} entries, expected {before} + {added}")


def check_listings(outcome, entries, tag, allow_unanswered=False):
    """Every listing the driver sent is on the list exactly once: one answered 303 under the
    id it was answered with; one whose form was refused as already listed (409: its answer
    was lost and the form sent again), once under any id. Returns a list of faults."""
    faults = []
    by_name = {}
    for eid, (name, streak, hidden) in entries.items():
        if name.startswith(tag + " "):
            by_name.setdefault(name, []).append(eid)
    for name, status, eid, attempts, statuses in outcome.listings:
        ids = by_name.get(name, [])
        if len(ids) > 1:
            faults.append(f"{name!r} listed {len(ids)} times: ids {ids} (answers {statuses})")
        elif status == 303:
            if ids != [eid]:
                faults.append(f"{name!r} answered 303 with id {eid} (answers {statuses}) but the list has {ids}")
        elif status == 409:
            # Already listed: the form reached an instance that listed it and died before it
            # answered, and was sent again (by nginx, or by the driver after a lost answer).
            if len(ids) != 1:
                faults.append(f"{name!r}: its form was refused as already listed {statuses}, but it is not listed")
        elif ids:
            faults.append(f"{name!r} answered {statuses} but listed as {ids}")
        elif not allow_unanswered:
            faults.append(f"{name!r} never got an answer that settles it: {statuses}")
    return faults


def require(condition, message):
    if not condition:
        raise AssertionError(message)


def main(test):
    """Runs test(binary, port) from the command line: BINARY PORT."""
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} QEX-HANGMAN-SITE PORT", file=sys.stderr)
        sys.exit(2)
    binary, port = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    try:
        test(binary, port)
    except AssertionError as e:
        log(f"FAIL: {e}")
        sys.exit(1)
    log("PASS")
