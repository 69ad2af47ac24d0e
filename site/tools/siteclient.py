"""A client of the high-score site for its tools, benchmarks and tests: score codes as the game
makes them, plain HTTP on loopback (from any 127.x.y.z source address, so that a driver looks
like many players to nginx's per-address limit), raw requests, the score form as a browser
fills it, tokens signed with a run's own secret, and the store as the operator's `list`
command prints it.

Every request goes to 127.0.0.1."""

import hashlib
import hmac
import html
import html.parser
import http.client
import os
import re
import socket
import subprocess
import time
import urllib.parse

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(REPO, "site", "tools")
PGSERVER = os.path.join(TOOLS, "pgserver.sh")
CLUSTER_SCRIPT = os.path.join(REPO, "scripts", "site-cluster.sh")
HOST = "127.0.0.1"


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


def request(port, method, path, body=None, headers=None, source=HOST, timeout=15, conn=None, host=HOST):
    """One request on a fresh connection (or on conn, kept open), to HOST on loopback unless
    another host is given (then from whatever address routes there). Raises
    OSError/HTTPException when the connection fails, as a player's browser would see it."""
    start = time.monotonic()
    own = conn is None
    if own:
        conn = http.client.HTTPConnection(host, port, timeout=timeout,
                                          source_address=(source, 0) if host == HOST else None)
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
        if own:
            conn.close()


def _complete(answer):
    """Whether bytes read hold one whole answer (its head and the body its length announces)."""
    head, sep, body = answer.partition(b"\r\n\r\n")
    if not sep:
        return False
    m = re.search(rb"(?im)^content-length:\s*(\d+)\s*$", head)
    return m is not None and len(body) >= int(m.group(1))


def raw_request(port, data, timeout=15, source=HOST):
    """Sends bytes as they are and reads one answer: until it is whole (by its Content-Length),
    the server closes, or timeout. Returns a Response; its status is None when the server
    closed without an answer."""
    start = time.monotonic()
    with socket.create_connection((HOST, port), timeout=timeout, source_address=(source, 0)) as s:
        # No half-close: nginx takes it for a client that has gone and drops the request.
        try:
            s.sendall(data)
        except OSError:
            pass  # the server may answer and close before it has read everything
        got = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not _complete(got):
            try:
                c = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not c:
                break
            got += c
    return parse_answer(got, time.monotonic() - start)


def connect(port, source=HOST, timeout=10, rcvbuf=None):
    """A connection to the site on loopback from SOURCE, for requests sent by hand; RCVBUF
    shrinks its receive buffer (before it connects), as a client that reads slowly would."""
    s = socket.socket()
    try:
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.settimeout(timeout)
        s.bind((source, 0))
        s.connect((HOST, port))
    except BaseException:
        s.close()
        raise
    return s


def read_answer(s):
    """One answer from an open connection, leaving the connection open for the next: a
    Response whose body is as long as its Content-Length (none without one). Raises
    ConnectionError when the connection closes before a head arrives."""
    start = time.monotonic()
    got = b""
    while b"\r\n\r\n" not in got:
        c = s.recv(65536)
        if not c:
            raise ConnectionError("closed before an answer")
        got += c
    head, _, body = got.partition(b"\r\n\r\n")
    m = re.search(rb"(?im)^content-length:\s*(\d+)\s*$", head)
    length = int(m.group(1)) if m else 0
    while len(body) < length:
        c = s.recv(65536)
        if not c:
            break
        body += c
    return parse_answer(head + b"\r\n\r\n" + body[:length], time.monotonic() - start)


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
            if re.fullmatch(r"v2\.[1-9]\d*\.\d+\.\d+\.[0-9a-f]{32}\.[0-9a-f]{64}", v):
                return n, v
        raise AssertionError(f"no token among the form's fields {self.hidden}")

    def body(self, name, **replace):
        fields = [(n, replace.get(n, v)) for n, v in self.hidden] + [(self.name_field, name)]
        return urllib.parse.urlencode(fields)


def get_form(port, s, source=HOST, host=HOST):
    r = request(port, "GET", "/hGetScore.asp?score=" + score_code(s), source=source, host=host)
    if r.status != 200:
        raise AssertionError(f"score page for {s}: {r}")
    return ScoreForm(r.text)


def forged_forms(port, secret, count, tag, expires=None):
    """COUNT listing bodies, one a line, each with a token of its own signed with the store's
    key (see signing_key), for a random streak each; the fields are those of the form the site serves."""
    import random
    form = get_form(port, 1)
    key, _ = form.token
    expires = expires or int(time.time()) + 3600
    for n in range(count):
        s = random.randint(1, 4681)
        fields = {k: (score_code(s) if "score" in k.lower() else str(s)) for k, _ in form.hidden if k != key}
        fields[key] = sign_token(secret, s, expires, os.urandom(16).hex())
        yield urllib.parse.urlencode([(k, fields[k]) for k, _ in form.hidden] + [(form.name_field, f"{tag} {n}")])


def post_forms(port, bodies, threads=8, host=HOST):
    """Sends listing bodies, each once, from THREADS threads that each keep one connection
    open; returns {status: count}."""
    import threading
    bodies = list(bodies)
    counts = {}
    lock = threading.Lock()

    def post(chunk):
        conn = http.client.HTTPConnection(host, port, timeout=30)
        try:
            for body in chunk:
                status = request(port, "POST", "/hGetScore.asp", body, conn=conn, host=host).status
                with lock:
                    counts[status] = counts.get(status, 0) + 1
        finally:
            conn.close()

    ts = [threading.Thread(target=post, args=(bodies[i::threads],)) for i in range(threads)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    return counts


def page_words(text):
    """A page's text as a reader sees it."""
    return " ".join(html.unescape(re.sub(r"<[^>]+>", " ", re.sub(r"(?s)<(style|title)>.*?</\1>", " ", text))).split())


def listed_id(response):
    """The new entry's id from a listing's 303, or None."""
    if response.status != 303:
        return None
    m = re.search(r"[?&]new=(\d+)", response.headers.get("location", ""))
    return int(m.group(1)) if m else None


def sign_token(key, score, expires, token_id):
    """A token signed with KEY: (id, secret) as signing_key() reads it, or a bare secret for a form
    from before keys had ids (signed with an old secret file)."""
    if isinstance(key, tuple):
        payload = f"v2.{key[0]}.{score}.{expires}.{token_id}"
        secret = key[1]
    else:
        payload = f"v1.{score}.{expires}.{token_id}"
        secret = key
    return payload + "." + hmac.new(secret, payload.encode(), hashlib.sha256).hexdigest()


def signing_key(data=None, uri=None):
    """The store's current signing key as (id, secret): PostgreSQL at URI, else SQLite in DATA."""
    query = "SELECT id, secret FROM signing_keys WHERE current"
    if uri:
        out = subprocess.run(["psql", "-XAtq", "-F", " ", uri, "-c", query], check=True, capture_output=True,
                             text=True, timeout=30).stdout.split()
    else:
        import sqlite3
        db = sqlite3.connect(f"file:{os.path.join(data, 'scores.sqlite3')}?mode=ro", uri=True)
        try:
            out = [str(v) for v in db.execute(query).fetchone() or ()]
        finally:
            db.close()
    if len(out) != 2:
        raise AssertionError(f"no current signing key in the store ({out})")
    return int(out[0]), bytes.fromhex(out[1])


def command(binary, *args, timeout=60):
    """The site program run as the operator runs it: its CompletedProcess, output as text."""
    return subprocess.run([binary, *args], capture_output=True, text=True, timeout=timeout)


LIST_HEADER = "id\trank\tname\tstreak\tdate\thidden"


class Store:
    """The list as the operator's command prints it."""

    def __init__(self, binary, args):
        self.binary = binary
        self.args = list(args)

    def run(self, *args, timeout=60):
        """An operator's command on this store (its CompletedProcess)."""
        return command(self.binary, *args, *self.args, timeout=timeout)

    def rows(self, *extra):
        """{id: (rank, name, streak, date, hidden)} as `qex-hangman-site list EXTRA` prints them,
        all as text; fails unless the command succeeds and prints its header first."""
        r = self.run("list", *extra)
        if r.returncode != 0:
            raise AssertionError(f"list failed ({r.returncode}): {r.stderr.strip()}")
        lines = r.stdout.splitlines()
        if lines[:1] != [LIST_HEADER]:
            raise AssertionError(f"list printed {lines[:1]} for its header")
        return {int(c[0]): tuple(c[1:]) for c in (line.split("\t") for line in lines[1:])}

    def entries(self):
        """{id: (name, streak, hidden)} from `qex-hangman-site list`."""
        return {i: (r[1], int(r[2]), r[4]) for i, r in self.rows().items()}

    def hide(self, entry_id):
        return self.run("hide", str(entry_id), timeout=30)


def wait_for(predicate, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while True:
        v = predicate()
        if v:
            return v
        if time.monotonic() >= deadline:
            return v
        time.sleep(step)


def healthy(port):
    try:
        return request(port, "GET", "/healthz", timeout=2).status == 200
    except (OSError, http.client.HTTPException):
        return False
