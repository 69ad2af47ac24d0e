#!/usr/bin/env python3
"""PostgreSQL stopped and started again under the cluster's two instances, run against two
targets. `direct`: requests to each instance: a listing in the gap gets a prompt 503 with
Retry-After, /healthz answers 503, the list is still served from the instance's cache; both
reconnect by themselves, the form refused in the gap lists afterwards and the other
instance's list follows; the store holds exactly the entries listed, and an entry the
operator hides leaves every instance's list and nginx's. `nginx`: the same under load through
nginx: requests in the gap get the site's 503 page (with Retry-After) promptly, never a hang,
a crash or nginx's own error, the list and /healthz answer through nginx as the instances do,
and every listing ends on the list exactly once.

    tst_database_restart.py PROGRAM PORT   (the cluster on PORT.., two instances on PORT+10, +11)"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402

GAP = 2.5  # seconds the database stays down under load
LIST = "/hGetScoreList.asp"


def direct(c, binary, port):
    """Two instances of their own on the cluster's PostgreSQL and data directory, so that their
    exit statuses are seen; the hidden entry is checked on every list."""
    data = os.path.join(c.dir, "data")
    first = sc.Instance(binary, port + 10, data, "--database", c.uri).start()
    second = sc.Instance(binary, port + 11, data, "--database", c.uri).start()
    try:
        on_two(c, first.port, second.port)
    finally:
        codes = first.stop(), second.stop()
    sc.require(codes == (0, 0), f"the instances exited {codes} on SIGTERM")


def on_two(c, a, b):
    form = sc.get_form(a, 33)
    r = sc.request(a, "POST", form.action, form.body("Via A"))
    sc.require(r.status == 303, f"instance 1 lists: {r}")
    sc.require(sc.wait_for(lambda: "Via A" in sc.request(b, "GET", LIST).text, 3), "the entry is not on 2's list")
    made_on_a = sc.get_form(a, 40)
    r = sc.request(b, "POST", made_on_a.action, made_on_a.body("Made on A"))
    sc.require(r.status == 303, f"a form from instance 1 lists on 2: {r}")

    pending = sc.get_form(a, 41)
    c.database("stop")
    t = time.monotonic()
    r = sc.request(a, "POST", pending.action, pending.body("During the gap"), timeout=15)
    took = time.monotonic() - t
    sc.require(r.status == 503 and r.headers.get("retry-after") and "try again" in r.text and took < 6,
               f"a listing while PostgreSQL is down answers {r.status} "
               f"(Retry-After {r.headers.get('retry-after')}) in {took:.2f} s")
    h = sc.request(b, "GET", "/healthz", timeout=15)
    sc.require(h.status == 503 and h.headers.get("retry-after"), f"healthz while PostgreSQL is down: {h}")
    listing = sc.request(b, "GET", LIST, timeout=15)
    sc.require(listing.status == 200 and "Via A" in listing.text,
               f"the list is not served from the cache while PostgreSQL is down: {listing}")
    sc.log(f"direct: PostgreSQL down: a listing 503 in {took:.2f} s, healthz 503, the cached list 200")
    c.database("start")
    t = time.monotonic()
    sc.require(sc.wait_for(lambda: sc.healthy(a) and sc.healthy(b), 20, step=0.2),
               "the instances did not reconnect by themselves")
    sc.log(f"direct: both instances reconnected by themselves in {time.monotonic() - t:.1f} s")
    r = sc.request(a, "POST", pending.action, pending.body("After the gap"))
    sc.require(r.status == 303, f"the form refused during the gap lists afterwards: {r}")
    sc.require(sc.wait_for(lambda: "After the gap" in sc.request(b, "GET", LIST).text, 3),
               "instance 2's list does not follow after the reconnection")
    names = [e[0] for e in c.store.entries().values()]
    sc.require(sorted(names) == ["After the gap", "Made on A", "Via A"],
               f"PostgreSQL holds {sorted(names)}, not exactly the listed entries")

    # The operator hides an entry: gone from every instance's list and from nginx's.
    victim = [i for i, e in c.store.entries().items() if e[0] == "Via A"][0]
    hid = c.store.hide(victim)
    sc.require(hid.returncode == 0, f"hide: {hid.returncode} {hid.stderr.strip()}")
    ports = (a, b, c.instance_port(1), c.instance_port(2), c.port)
    sc.wait_for(lambda: not any("Via A" in sc.request(p, "GET", LIST).text for p in ports), 2)
    still = [p for p in ports if "Via A" in sc.request(p, "GET", LIST).text]
    sc.require(not still, f"a hidden entry is still on the list of {still}")
    sc.log("direct: a hidden entry left the lists of all four instances and nginx's")


def behind_nginx(c, binary, port):
    before = len(c.store.entries())
    pids = [open(f"{c.dir}/instance-{i}.pid").read().strip() for i in (1, 2)]
    gap = {}

    def stop_db():
        """PostgreSQL stopped (fast shutdown)"""
        c.database("stop")

    def in_gap():
        """the list and /healthz through nginx"""
        gap["list"] = sc.request(port, "GET", LIST, timeout=15)
        gap["healthz"] = sc.request(port, "GET", "/healthz", timeout=15)

    def start_db():
        """PostgreSQL started again"""
        c.database("start")

    out = sc.drive(port, seconds=10, threads=4, tag="db",
                   events=[(2.5, stop_db), (2.5 + GAP / 2, in_gap), (2.5 + GAP, start_db)])
    entries = c.store.entries()
    sc.log(f"nginx: load: {out.summary()}")
    sc.log(f"  listings: {len(out.listings)} sent, {sum(1 for l in out.listings if l[1] == 303)} answered 303 "
           f"({sum(1 for l in out.listings if l[3] > 1)} after a 503 and a retry); "
           f"list {before} entries before, {len(entries)} after")

    # Whatever failed in the gap failed as the site's 503, quickly.
    unexpected = {k: v for k, v in out.counts.items() if k[1] not in (200, 303, 503)}
    sc.require(not unexpected, f"answers other than 200/303/503: {unexpected}")
    sc.require(out.slowest < 5, f"a request took {out.slowest:.1f} s")
    pages = [p for p in out.pages if p[0] == 503]
    sc.require(out.counts.get(("listing", 503), 0) > 0,
               "no listing met the database's absence: the gap was not tested")
    for status, headers, text in pages:
        sc.require("retry-after" in headers, f"a 503 without Retry-After: {headers}")
        sc.require(headers.get("content-type", "").startswith("text/html") and "<html" in text.lower(),
                   f"a 503 that is not the site's page: {text[:200]!r}")
    sc.log(f"  a 503 page reads: {sc.page_words(pages[0][2])[:200]!r}")
    # The driver's entries listed before the gap are on the list (the first ones fall off
    # its top as others come).
    sc.require(gap["list"].status == 200 and "<td>db " in gap["list"].text,
               f"the list through nginx while PostgreSQL is down: {gap['list']}")
    sc.require(gap["healthz"].status == 503 and gap["healthz"].headers.get("retry-after"),
               f"healthz through nginx while PostgreSQL is down: {gap['healthz']}")
    sc.log("  while PostgreSQL was down nginx served the cached list and healthz answered 503")

    sc.require_listed_once(out, entries, before, "db")

    # Both instances lived through it and answer healthy on their own.
    for i, pid in enumerate(pids, 1):
        sc.require(sc.pid_alive(int(pid)), f"instance {i} (pid {pid}) died")
    for i in (1, 2):
        sc.require(sc.wait_for(lambda: sc.healthy(c.instance_port(i)), 5),
                   f"instance {i} did not reconnect to the database")
    sc.log("  both instances reconnected without a restart")


# Both on one cluster, one after the other (starting a cluster takes seconds).
TARGETS = [("direct", direct), ("nginx", behind_nginx)]


def test(binary, port):
    with sc.Cluster(binary, port, instances=2) as c:
        for name, run in TARGETS:
            sc.log(f"--- {name}")
            run(c, binary, port)


if __name__ == "__main__":
    sc.main(test)
