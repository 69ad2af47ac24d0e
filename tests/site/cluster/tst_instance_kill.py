#!/usr/bin/env python3
"""One instance killed (SIGKILL) under load through nginx: the others take its traffic, no
listing is lost or doubled, and the instance rejoins when it is started again."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402


def test(binary, port):
    with sc.Cluster(binary, port, instances=2) as c:
        before = len(c.store.entries())

        def kill():
            """SIGKILL to instance 1"""
            c.instance("kill", 1)

        def restart():
            """instance 1 started again"""
            c.instance("start", 1)

        out = sc.drive(port, seconds=9, threads=4, tag="kill", events=[(2.5, kill), (5.5, restart)])
        entries = c.store.entries()
        answered = sum(1 for l in out.listings if l[1] == 303)
        sc.log(f"load: {out.summary()}")
        sc.log(f"listings: {len(out.listings)} sent, {answered} answered 303; "
               f"list {before} entries before, {len(entries)} after")
        sc.require_listed_once(out, entries, before, "kill")
        # Reading pages never failed: nginx sends a request that cannot reach an instance on.
        failed = {k: v for k, v in out.counts.items() if k[0] != "listing" and k[1] != 200}
        sc.require(not failed, f"pages that failed while an instance died: {failed}")
        sc.require(out.slowest < 10, f"a request took {out.slowest:.1f} s")

        # The restarted instance takes requests from nginx again.
        seen = len(c.instance_log(1).splitlines())

        def rejoined():
            for _ in range(10):
                sc.request(port, "GET", "/hGetScoreList.asp")
            return len(c.instance_log(1).splitlines()) > seen

        sc.require(sc.wait_for(rejoined, 15, step=0.5), "the restarted instance gets no requests from nginx")
        sc.log("the restarted instance answers requests from nginx again")


if __name__ == "__main__":
    sc.main(test)
