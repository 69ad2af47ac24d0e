#!/usr/bin/env python3
"""Hostile input, one table, sent through nginx (the cluster), to one of its instances directly
(PostgreSQL) and to a lone instance on SQLite: each case gets a clear 4xx (or, for a client
that dribbles, a closed connection), stores nothing it should not, never echoes markup
unescaped, and the next request on that address is served normally. Names that merely look
like markup or SQL but are made of allowed characters are stored as text and shown escaped.
Where the server answers a case itself its exact status is expected; nginx may answer some
itself, with a status of its own.

    tst_hostile_input.py PROGRAM PORT   (the cluster on PORT.., the SQLite instance on PORT+10)"""

import html
import os
import sys
import re
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402

NGINX, DIRECT, SQLITE = "nginx", "direct", "sqlite"
TARGETS = (NGINX, DIRECT, SQLITE)
BOTH = TARGETS  # every case goes through nginx and to an instance directly, on both stores
DIRECTS = (DIRECT, SQLITE)
SCRIPT = "<script>alert(1)</script>"
GOOD = sc.score_code(12)


def raw(data):
    return lambda ctx: sc.raw_request(ctx.port, data)


def get(path, headers=None, source="127.0.0.1"):
    return lambda ctx: sc.request(ctx.port, "GET", path, headers=headers, source=source)


def post_form(s=7, name="table", edit=None):
    """A fresh score form, changed by edit(form, fields) -> body, posted from its own address."""
    def send(ctx):
        src = ctx.address()
        form = sc.get_form(ctx.port, s, source=src)
        body = edit(ctx, form) if edit else form.body(name)
        return sc.request(ctx.port, "POST", form.action, body, source=src)
    return send


def field_names(form):
    return [n for n, v in form.hidden]


def with_token(make):
    """The form with its token replaced by make(ctx, old token)."""
    def edit(ctx, form):
        key, old = form.token
        return form.body("token case", **{key: make(ctx, old)})
    return edit


def change_score_field(ctx, form):
    # The form's other hidden field names the streak the token was issued for.
    key, _ = form.token
    others = [n for n in field_names(form) if n != key]
    sc.require(others, f"the form has no field beside its token: {form.hidden}")
    return form.body("token case", **{n: sc.score_code(8) if "score" in n.lower() else "8" for n in others})


def slow(data, per_byte=1.0, limit=40):
    """Sends data a byte a second; returns the answer once the server closes, or a status of
    'held' if it is still open after `limit` seconds."""
    def send(ctx):
        start = time.monotonic()
        with sc.connect(ctx.port, timeout=limit) as s:
            for b in data:
                try:
                    s.sendall(bytes([b]))
                except (BrokenPipeError, ConnectionResetError):
                    break
                s.settimeout(per_byte)
                try:
                    got = s.recv(65536)
                    if not got:
                        return sc.Response(None, {}, b"", time.monotonic() - start)
                    rest = got
                    s.settimeout(5)
                    while got:
                        got = s.recv(65536)
                        rest += got
                    return sc.parse_answer(rest, time.monotonic() - start)
                except sc.socket.timeout:
                    pass
                except ConnectionResetError:
                    return sc.Response(None, {}, b"", time.monotonic() - start)
                if time.monotonic() - start > limit:
                    break
        return sc.Response("held", {}, b"", time.monotonic() - start)
    return send


def too_many(ctx):
    """Fifteen listings at once from one address: past the burst, nginx answers 429."""
    src = "127.0.77.77"
    statuses = [sc.request(ctx.port, "POST", "/hGetScore.asp", "score=x", source=src).status for _ in range(15)]
    last = sc.request(ctx.port, "POST", "/hGetScore.asp", "score=x", source=src)
    last.statuses = statuses + [last.status]
    sc.require(429 in last.statuses, f"no 429 among {last.statuses}")
    return last


def forwarded_for_stranger(ctx):
    """X-Forwarded-For from a client that is not the proxy is ignored."""
    src = "127.0.66.66"
    r = sc.request(ctx.port, "GET", "/hHowToPlay.asp?xff-probe", headers={"X-Forwarded-For": "198.51.100.23"},
                   source=src)
    def logged():
        line = [l for l in ctx.log().splitlines() if "xff-probe" in l]
        return line[-1] if line else None
    line = sc.wait_for(logged, 3)
    sc.require(line and "198.51.100.23" not in line and src in line,
               f"the instance logged the forged client address: {line!r}")
    return r


# name, targets, send, expected statuses, entries it may add
CASES = [
    ("header too large", BOTH, raw(b"GET /hHowToPlay.asp HTTP/1.1\r\nHost: a\r\nX-Big: " + b"a" * 70000 +
                                    b"\r\nConnection: close\r\n\r\n"), {400, 431}, 0),
    ("too many headers", BOTH, raw(b"GET / HTTP/1.1\r\nHost: a\r\n" + b"".join(b"X-H%d: %s\r\n" % (i, b"b" * 100)
                                    for i in range(400)) + b"Connection: close\r\n\r\n"), {400, 431}, 0),
    ("body too large (announced)", BOTH, raw(b"POST /hGetScore.asp HTTP/1.1\r\nHost: a\r\nContent-Type: "
                                             b"application/x-www-form-urlencoded\r\nContent-Length: 10000000\r\n"
                                             b"Connection: close\r\n\r\nscore=x"), {413}, 0),
    ("body too large (sent)", BOTH, lambda ctx: sc.request(ctx.port, "POST", "/hGetScore.asp",
                                                            "name=" + "a" * 200000), {413}, 0),
    ("slow client dribbling its header", BOTH, slow(b"GET /hHowToPlay.asp HTTP/1.1\r\nHost: a\r\n" +
                                                    b"X-Slow: " + b"s" * 60), {None, 408}, 0),
    ("path that climbs", BOTH, raw(b"GET /../../../../etc/passwd HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"),
     {400, 404}, 0),
    ("path that climbs from a folder", BOTH, raw(b"GET /docs/../../data/secret HTTP/1.1\r\nHost: a\r\n"
                                                 b"Connection: close\r\n\r\n"), {400, 404}, 0),
    ("percent-encoded climb", BOTH, raw(b"GET /%2e%2e/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: a\r\n"
                                        b"Connection: close\r\n\r\n"), {400, 404}, 0),
    ("overlong UTF-8 climb", BOTH, raw(b"GET /%c0%ae%c0%ae/%c0%ae%c0%ae/etc/passwd HTTP/1.1\r\nHost: a\r\n"
                                       b"Connection: close\r\n\r\n"), {400, 404}, 0),
    ("overlong UTF-8 slash", BOTH, get("/docs%c0%afmain-midround.png"), {400, 404}, 0),
    ("raw invalid UTF-8 in the path", BOTH, raw(b"GET /\xff\xfe.asp HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"),
     {400, 404}, 0),
    ("NUL in the path", BOTH, get("/hHowToPlay.asp%00.png"), {400, 404}, 0),
    ("score with a plus sign", BOTH, get("/hGetScore.asp?score=W1017I0L7O%2B1"), {400}, 0),
    ("score with a minus sign", BOTH, get("/hGetScore.asp?score=W-1017I0L7O1"), {400}, 0),
    ("score with leading zeros", BOTH, get("/hGetScore.asp?score=W01039I11L84O012"), {400}, 0),
    ("score zero-padded check", BOTH, get("/hGetScore.asp?score=W1039I011L84O12"), {400}, 0),
    ("score above 4681", BOTH, get("/hGetScore.asp?score=" + sc.score_code(4682)), {400}, 0),
    ("score far above (overflow)", BOTH, get("/hGetScore.asp?score=W" + "9" * 40 + "I9L9O" + "9" * 40), {400}, 0),
    ("score inconsistent", BOTH, get("/hGetScore.asp?score=W1040I11L84O12"), {400}, 0),
    ("score repeated", BOTH, get(f"/hGetScore.asp?score={GOOD}&score={GOOD}"), {400}, 0),
    ("score with an extra key", BOTH, get(f"/hGetScore.asp?score={GOOD}&admin=1"), {400}, 0),
    ("score overlong UTF-8 digit", BOTH, get("/hGetScore.asp?score=W1039I11L84O1%C0%B2"), {400}, 0),
    ("score with markup", BOTH, get("/hGetScore.asp?score=" + urllib.parse.quote(SCRIPT)), {400}, 0),
    ("name invalid UTF-8", BOTH, post_form(edit=lambda ctx, f: f.body("x")[:-1] + "%FF%FEab"), {400}, 0),
    ("name overlong UTF-8", BOTH, post_form(edit=lambda ctx, f: f.body("x")[:-1] + "%C1%81bc"), {400}, 0),
    ("name with HTML", BOTH, post_form(name="<b>bold</b>"), {400}, 0),
    ("name with script", BOTH, post_form(name=SCRIPT), {400}, 0),
    ("name with SQL", BOTH, post_form(name="x'); DROP TABLE entries;--"), {400}, 0),
    ("name too long", BOTH, post_form(name="a" * 25), {400}, 0),
    ("name blank", BOTH, post_form(name="   "), {400}, 0),
    ("name key repeated", BOTH, post_form(edit=lambda ctx, f: f.body("one") + "&" + f.name_field + "=two"), {400}, 0),
    ("form with an extra key", BOTH, post_form(edit=lambda ctx, f: f.body("extra") + "&admin=1"), {400}, 0),
    ("token for another streak", BOTH, post_form(edit=change_score_field), {400}, 0),
    ("token with its streak forged", BOTH, post_form(edit=with_token(
        lambda ctx, t: re.sub(r"^(v2\.\d+)\.\d+\.", r"\1.4000.", t))), {400, 403}, 0),
    ("token with its signature forged", BOTH, post_form(edit=with_token(
        lambda ctx, t: t[:-1] + ("0" if t[-1] != "0" else "1"))), {400, 403}, 0),
    ("token signed with another secret", BOTH, post_form(edit=with_token(
        lambda ctx, t: sc.sign_token((ctx.secret()[0], b"\x01" * 32), 7, int(time.time()) + 3600, "ab" * 16))),
     {400, 403}, 0),
    ("token expired", BOTH, post_form(edit=with_token(
        lambda ctx, t: sc.sign_token(ctx.secret(), 7, int(time.time()) - 60, os.urandom(16).hex()))), {400, 403, 410}, 0),
    ("token garbage", BOTH, post_form(edit=with_token(lambda ctx, t: "v1.7.." + SCRIPT)), {400, 403}, 0),
    # Allowed characters that look like SQL: listed as typed, shown escaped.
    ("name that looks like SQL", BOTH, post_form(name="x' or 'a' like 'a"), {303}, 1),
    ("name with apostrophes and dashes", BOTH, post_form(name="O'Brien -- _x_"), {303}, 1),
    ("name in other scripts", BOTH, post_form(name="Zoë Ångström Дмитрий"), {303}, 1),
    ("too many listings from one address", (NGINX,), too_many, {429}, 0),
    ("X-Forwarded-For from a stranger", DIRECTS, forwarded_for_stranger, {200}, 0),
]


def get_raw(target):
    return ("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % target).encode()


def post_raw(body, content_type="application/x-www-form-urlencoded"):
    return ("POST /hGetScore.asp HTTP/1.1\r\nHost: x\r\nContent-Type: %s\r\n"
            "Content-Length: %d\r\nConnection: close\r\n\r\n" % (content_type, len(body))).encode() + body.encode()


# Requests that the server alone must refuse with exactly this status; nginx may refuse some
# first, with a status of its own.
CASES += [
    ("header of 20 kB", BOTH, raw(b"GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"a" * 20000 + b"\r\n\r\n"),
     {DIRECT: {431}, NGINX: {400}}, 0),
    ("request line too large", BOTH, raw(get_raw("/" + "a" * 20000)), {DIRECT: {431}, NGINX: {414}}, 0),
    ("body of 100 kB", BOTH, raw(post_raw("name=" + "a" * 100000)), {413}, 0),
    ("garbage request line", BOTH, raw(b"HELLO THERE\r\n\r\n"), {400}, 0),
    ("bad header line", BOTH, raw(b"GET / HTTP/1.1\r\nHost x\r\n\r\n"), {400}, 0),
    ("path climbing above the root", BOTH, raw(get_raw("/../../etc/passwd")), {DIRECT: {400}, NGINX: {400}}, 0),
    ("path climbing, encoded, from a folder", BOTH, raw(get_raw("/docs/%2e%2e/%2e%2e/etc/passwd")),
     {DIRECT: {400}, NGINX: {400}}, 0),
    ("path climbing with backslashes", BOTH, raw(get_raw("/docs/..%5c..%5cetc%5cpasswd")),
     {DIRECT: {400}, NGINX: {400, 404}}, 0),
    ("overlong UTF-8 dots", BOTH, raw(get_raw("/%C0%AE%C0%AE/etc/passwd")), {DIRECT: {400}, NGINX: {400, 404}}, 0),
    ("invalid UTF-8 in the path, encoded", BOTH, raw(get_raw("/%FF%FE")), {DIRECT: {400}, NGINX: {400, 404}}, 0),
    ("percent-encoded route", BOTH, raw(get_raw("/%68GetScoreList.asp")), {200}, 0),
    ("absolute URL", BOTH, raw(get_raw("http://elsewhere.example/")), {DIRECT: {400}, NGINX: {400, 200}}, 0),
    ("code with a sign", BOTH, raw(get_raw("/hGetScore.asp?score=W1021I0L21O%2B3")), {400}, 0),
    ("code with a minus", BOTH, raw(get_raw("/hGetScore.asp?score=W1009I-4L-21O-3")), {400}, 0),
    ("code with leading zeros", BOTH, raw(get_raw("/hGetScore.asp?score=W1021I0L21O003")), {400}, 0),
    ("code inconsistent", BOTH, raw(get_raw("/hGetScore.asp?score=W1021I0L22O3")), {400}, 0),
    ("code with overlong UTF-8", BOTH, raw(get_raw("/hGetScore.asp?score=W1021I0L21O%C0%B3")), {400}, 0),
    ("form as text/plain", BOTH, raw(b"POST /hGetScore.asp HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                                     b"Content-Length: 5\r\n\r\nhello"), {415}, 0),
]


# One form refused again and again, each time for another fault: its token survives every
# refusal, lists once, and is then refused as used (409).
def shared(edit):
    def send(ctx):
        token = ctx.shared_token()
        return sc.raw_request(ctx.port, post_raw(edit(ctx, token)), source=ctx.address())
    return send


def form7(score, token, name):
    return "score=%s&token=%s&name=%s" % (sc.score_code(score), urllib.parse.quote(token, safe=""), name)


CASES += [
    ("shared form: name with HTML", BOTH, shared(lambda ctx, t: form7(7, t, "%3Cb%3EAnn%3C%2Fb%3E")), {400}, 0),
    ("shared form: name with a script", BOTH,
     shared(lambda ctx, t: form7(7, t, "%3Cscript%3Ealert(1)%3C%2Fscript%3E")), {400}, 0),
    ("shared form: name with SQL", BOTH, shared(lambda ctx, t: form7(7, t, "x%27%3B+DELETE+FROM+entries%3B--")),
     {400}, 0),
    ("shared form: invalid UTF-8 in the name", BOTH, shared(lambda ctx, t: form7(7, t, "Zo%EB")), {400}, 0),
    ("shared form: overlong UTF-8 in the name", BOTH, shared(lambda ctx, t: form7(7, t, "%C0%BCb%C0%BE")), {400}, 0),
    ("shared form: forged S in the form", BOTH, shared(lambda ctx, t: form7(4000, t, "Ann")), {400}, 0),
    ("shared form: forged S in the token", BOTH,
     shared(lambda ctx, t: form7(4000, re.sub(r"^(v2\.\d+)\.7\.", r"\1.4000.", t), "Ann")), {400}, 0),
    ("shared form: token signed with another key", BOTH,
     shared(lambda ctx, t: form7(7, "v1.7.9999999999.%s.%s" % ("0" * 32, "a" * 64), "Ann")), {400}, 0),
    ("shared form: expired token", BOTH, shared(lambda ctx, t: form7(
        7, sc.sign_token(ctx.secret(), 7, int(time.time()) - 10, "0" * 32), "Ann")), {410}, 0),
    ("shared form: repeated name", BOTH, shared(lambda ctx, t: form7(7, t, "Ann") + "&name=Bob"), {400}, 0),
    ("shared form: extra field", BOTH, shared(lambda ctx, t: form7(7, t, "Ann") + "&admin=1"), {400}, 0),
]


def shared_lists_once(ctx):
    """The form refused above lists once (303); sent again it answers 409."""
    token = ctx.shared_token()
    first = sc.raw_request(ctx.port, post_raw(form7(7, token, "Ann " + ctx.target)), source=ctx.address())
    sc.require(first.status == 303, f"the form refused above did not list: {first}")
    return sc.raw_request(ctx.port, post_raw(form7(7, token, "Ann " + ctx.target)), source=ctx.address())


CASES.append(("shared form: lists once after every refusal, then 409", BOTH, shared_lists_once, {409}, 1))


def replayed(ctx):
    """A form used once (303), then again: refused, listed once."""
    src = ctx.address()
    form = sc.get_form(ctx.port, 9, source=src)
    first = sc.request(ctx.port, "POST", form.action, form.body("replay " + ctx.target), source=src)
    sc.require(first.status == 303, f"the first use of a form: {first}")
    return sc.request(ctx.port, "POST", form.action, form.body("replay " + ctx.target), source=src)


CASES.append(("token replayed", BOTH, replayed, {400, 403, 409, 410}, 1))


class Context:
    addresses = iter(range(20000, 40000))

    def __init__(self, run, target):
        self.run = run
        self.target = target
        self.port = run.ports[target]

    def address(self):
        """A player of its own, never limited by another case's listings."""
        return sc.source_address(next(Context.addresses))

    def secret(self):
        return self.run.secret(self.target)

    def log(self):
        return self.run.log(self.target)

    def shared_token(self):
        """The token of one form for a streak of 7, the same for every shared-form case."""
        return self.run.shared_token(self.target)

    @property
    def store(self):
        return self.run.stores[self.target]


class Run:
    """The cluster and the lone SQLite instance, and what each case leaves in their stores."""

    def __init__(self, cluster, lone):
        self.cluster = cluster
        self.lone = lone
        self.ports = {NGINX: cluster.port, DIRECT: cluster.instance_port(1), SQLITE: lone.port}
        self.stores = {NGINX: cluster.store, DIRECT: cluster.store, SQLITE: lone.store}
        self.entries = {id(s): s.entries() for s in self.stores.values()}
        self.tokens = {}

    def secret(self, target):
        if target == SQLITE:
            return sc.signing_key(data=self.lone.data)
        return self.cluster.secret()

    def log(self, target):
        return self.lone.log() if target == SQLITE else self.cluster.instance_log(1)

    def shared_token(self, target):
        if target not in self.tokens:
            self.tokens[target] = sc.get_form(self.ports[target], 7).token[1]
        return self.tokens[target]


def expected(case, target):
    expect = case[3]
    if isinstance(expect, dict):
        return expect.get(target, expect.get(DIRECT))
    return expect


def run_case(ctx, case):
    name, targets, send, _, adds = case
    expect = expected(case, ctx.target)
    key = id(ctx.store)
    before = ctx.run.entries[key]  # what the previous case left
    r = send(ctx)
    faults = []
    if r.status not in expect:
        faults.append(f"answered {r.status} (expected {sorted(expect, key=str)}): {r.text[:200]!r}")
    if isinstance(r.status, int) and 400 <= r.status < 500:
        if not r.headers.get("content-type", "").startswith("text/html") or not r.body:
            faults.append(f"a {r.status} without a page: {r.headers}")
    if b"<script" in r.body.lower() or b"root:x:" in r.body:
        faults.append("the answer echoes markup or a file's content")
    after = ctx.run.entries[key] = ctx.store.entries()
    added = {k: v for k, v in after.items() if k not in before}
    if len(added) != adds:
        faults.append(f"stored {len(added)} entries (expected {adds}): {list(added.values())}")
    if adds and r.status == 303:
        entry_name = next(iter(added.values()))[0]
        listing = sc.request(ctx.port, "GET", r.headers["location"])
        shown = html.escape(entry_name, quote=True)
        if shown not in listing.text.replace("&#39;", "&#x27;").replace("&apos;", "&#x27;"):
            faults.append(f"{entry_name!r} not shown escaped on the list")
    nxt = sc.request(ctx.port, "GET", "/hHowToPlay.asp")
    if nxt.status != 200:
        faults.append(f"the next request answered {nxt.status}")
    return r, faults


def test(binary, port):
    top = sc.tempfile.mkdtemp(prefix="qex-hostile-")
    lone = sc.Instance(binary, port + 10, os.path.join(top, "data"))
    try:
        with sc.Cluster(binary, port, instances=2) as c:
            lone.start()
            run_table(Run(c, lone))
    finally:
        lone.stop()
        sc.shutil.rmtree(top, ignore_errors=True)


def run_table(run):
    results = {}
    # The dribbling clients take longest: they run beside the rest of the table.
    slow_cases = [(t, case) for case in CASES for t in case[1] if case[0].startswith("slow")]
    threads = []
    for t, case in slow_cases:
        def work(t=t, case=case):
            r = case[2](Context(run, t))
            results[(case[0], t)] = (r, [] if r.status in expected(case, t) else
                                     [f"still open after {r.seconds:.0f} s ({r.status})"])
        th = threading.Thread(target=work)
        th.start()
        threads.append(th)
    for case in CASES:
        if case[0].startswith("slow"):
            continue
        for t in case[1]:
            try:
                results[(case[0], t)] = run_case(Context(run, t), case)
            except (AssertionError, OSError, sc.http.client.HTTPException) as e:
                results[(case[0], t)] = (sc.Response("-", {}, b"", 0), [f"{type(e).__name__}: {e}"])
    for th in threads:
        th.join(60)
    failed = 0
    sc.log(f"{'case':56} {'nginx':>8} {'direct':>8} {'sqlite':>8}")
    for case in CASES:
        cells = []
        for t in TARGETS:
            if (case[0], t) not in results:
                cells.append("")
                continue
            r, faults = results[(case[0], t)]
            status = getattr(r, "statuses", None) and f"{r.statuses.count(429)}x429" or r.status
            if case[0].startswith("slow"):
                status = f"{'closed' if r.status is None else r.status} {r.seconds:.0f}s"
            cells.append(("FAIL " if faults else "") + str(status))
            failed += bool(faults)
        sc.log(f"{case[0]:56} {cells[0]:>8} {cells[1]:>8} {cells[2]:>8}")
    for (name, t), (r, faults) in sorted(results.items()):
        for f in faults:
            sc.log(f"  {name} via {t}: {f}")
    sc.require(not failed, f"{failed} of {len(results)} hostile cases failed")
    sc.log(f"{len(results)} hostile cases answered as expected")


if __name__ == "__main__":
    sc.main(test)
