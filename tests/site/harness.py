"""What the site's Python tests share, built on the site's own client (site/tools/siteclient.py,
which tools and benchmarks use too): one instance of the site started directly, the whole
cluster as scripts/site-cluster.sh starts it (nginx in front of instances on one PostgreSQL),
a bounded load driver, the checks that every listing is on the list exactly once, and a
runner for the tests' command lines.

Every request goes to 127.0.0.1; every loop is bounded in count and in time."""

import http.client
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "site", "tools"))
from siteclient import *  # noqa: E402,F401,F403  the client is the harness's vocabulary
from siteclient import (CLUSTER_SCRIPT, HOST, PGSERVER, REPO, Response, ScoreForm, Store,  # noqa: E402
                        get_form, healthy, listed_id, raw_request, request, score_code, signing_key, source_address,
                        wait_for)

NGINX_CONF = os.path.join(REPO, "site", "deploy", "nginx.conf")


def log(*args):
    print(*args, flush=True)


def pid_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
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
        """The store's current signing key, as sign_token takes it."""
        return signing_key(uri=self.uri)


class Instance:
    """One instance of the site started directly (not through the cluster): SQLite in DATA,
    or PostgreSQL with extra arguments such as ("--database", URI). Its log (stderr, one line
    per request) goes to LOGFILE, by default beside DATA."""

    def __init__(self, binary, port, data, *extra, logfile=None):
        self.binary = binary
        self.port = port
        self.data = data
        self.extra = list(extra)
        # These tests list many names from one address; tst_flood.py tests the listing limits.
        for limit in ("--listings-per-minute", "--client-listings-per-minute"):
            if limit not in self.extra:
                self.extra += [limit, "0"]
        self.proc = None
        db = self.extra[self.extra.index("--database"):][:2] if "--database" in self.extra else []
        self.store = Store(binary, ["--data", data, *db])
        self.logfile = logfile or os.path.join(os.path.dirname(os.path.abspath(data)), f"instance-{port}.log")

    def start(self, ready=healthy):
        """Starts the instance and waits until ready(port): by default until /healthz says it is
        healthy; listening() for one whose store cannot be reached."""
        logf = open(self.logfile, "ab")
        self.proc = subprocess.Popen([self.binary, "serve", "--listen", f"{HOST}:{self.port}", "--data", self.data,
                                      *self.extra], stdout=logf, stderr=logf, stdin=subprocess.DEVNULL)
        logf.close()
        if not wait_for(lambda: ready(self.port) or self.proc.poll() is not None, 30) or self.proc.poll() is not None:
            raise AssertionError(f"the instance did not start:\n{self.log()[-2000:]}")
        return self

    def stop(self, sig=signal.SIGTERM, seconds=30):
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

    def stop_status(self, seconds=15):
        """SIGTERM, then the exit status, or what went wrong when it had to be killed."""
        try:
            return self.stop(seconds=seconds)
        except AssertionError as e:
            return str(e)

    def log(self):
        try:
            with open(self.logfile, errors="replace") as f:
                return f.read()
        except OSError:
            return ""


def listening(port):
    """Whether something takes connections on the port; for an instance that is not healthy
    and should log no request of the harness's."""
    try:
        connect(port, timeout=0.5).close()
        return True
    except OSError:
        return False


def try_request(port, method, path, **kw):
    """request(), but a connection that fails or closes without an answer is a Response with
    status 0 (and the time it took), as a player who got nothing sees it."""
    start = time.monotonic()
    try:
        return request(port, method, path, **kw)
    except (OSError, http.client.HTTPException):
        return Response(0, {}, b"", time.monotonic() - start)


def closed_by_server(s, wait=0.05):
    """Whether the other end has closed this connection (end of stream or a reset), looking
    for up to WAIT seconds."""
    s.settimeout(wait)
    try:
        return s.recv(1) == b""
    except socket.timeout:
        return False
    except OSError:
        return True


def site_page(text, title=None):
    """Whether a page is one of the site's own: its style sheet, its way home, the title given."""
    return ('<link rel="stylesheet" href="/site.css">' in text and '<a href="/">QEX Hangman</a>' in text
            and (title is None or f"<h1>{title}</h1>" in text))


def psql(uri, sql):
    """One statement through psql: its output, unaligned, without headers."""
    return subprocess.run(["psql", "-q", "-X", "-A", "-t", uri, "-c", sql], capture_output=True, text=True,
                          timeout=30).stdout.strip()


def pgserver(*args):
    """site/tools/pgserver.sh with ARGS, its output as text."""
    return subprocess.run([PGSERVER, *args], capture_output=True, text=True, timeout=120)


def html_problems(body):
    """What HTML Tidy finds wrong with a page (empty when it is clean HTML5)."""
    r = subprocess.run(["tidy", "-q", "-e", "--show-warnings", "yes"], input=body.encode(), capture_output=True,
                       timeout=30)
    return r.stderr.decode().strip() if r.returncode != 0 else ""


class Checks:
    """Checks that go on after a failure, each printed as it is made; the run fails at the end
    when any did."""

    def __init__(self):
        self.failures = []

    def __call__(self, condition, what):
        print(("ok    " if condition else "FAIL  ") + what, flush=True)
        if not condition:
            self.failures.append(what)
        return condition

    def finish(self):
        print("%d failure(s)" % len(self.failures))
        for f in self.failures:
            print("  " + f)
        return 1 if self.failures else 0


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
