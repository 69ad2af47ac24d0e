#!/usr/bin/env python3
"""PostgreSQL stopped and started again under load through nginx: requests in the gap get the
site's 503 page (with Retry-After) promptly, never a hang, a crash or nginx's own error; the
instances reconnect by themselves and every listing ends on the list exactly once."""

import time

import sitecluster as sc

GAP = 2.5  # seconds the database stays down


def test(binary, port):
    with sc.Cluster(binary, port, instances=2) as c:
        before = len(c.store.entries())
        pids = [open(f"{c.dir}/instance-{i}.pid").read().strip() for i in (1, 2)]
        back = {}

        def stop_db():
            """PostgreSQL stopped (fast shutdown)"""
            c.database("stop")

        def start_db():
            """PostgreSQL started again"""
            c.database("start")
            back["at"] = time.monotonic()

        out = sc.drive(port, seconds=10, threads=4, tag="db", events=[(2.5, stop_db), (2.5 + GAP, start_db)])
        entries = c.store.entries()
        sc.log(f"load: {out.summary()}")
        sc.log(f"listings: {len(out.listings)} sent, {sum(1 for l in out.listings if l[1] == 303)} answered 303 "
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
        sc.log(f"a 503 page reads: {sc.page_words(pages[0][2])[:200]!r}")

        sc.require_listed_once(out, entries, before, "db")

        # Both instances lived through it and answer healthy on their own.
        for i, pid in enumerate(pids, 1):
            sc.require(sc.pid_alive(int(pid)), f"instance {i} (pid {pid}) died")
        for i in (1, 2):
            sc.require(sc.wait_for(lambda: sc.healthy(c.instance_port(i)), 5),
                       f"instance {i} did not reconnect to the database")
        sc.log("both instances reconnected without a restart")


if __name__ == "__main__":
    sc.main(test)
