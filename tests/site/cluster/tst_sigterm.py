#!/usr/bin/env python3
"""SIGTERM during a burst of listings, one table run against two targets: `direct`, one SQLite
instance reached directly, and `nginx`, an instance of the cluster behind nginx, where the
other instance takes the rest of the burst. In both an idle kept-alive connection is open to
the instance when the signal comes. The server finishes what it took and stops promptly
(exiting 0 where its status is seen), every listing answered 303 is on the list after it
starts again (and the list page shows them); nothing it did not answer is.

    tst_sigterm.py PROGRAM PORT   (the cluster on PORT.., the SQLite instance on PORT+10)"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402

TAG = "Burst"


def direct(binary, port):
    """One SQLite instance: listings only, each sent once, so that what meets the closed door
    stays unanswered."""
    top = tempfile.mkdtemp(prefix="qex-sigterm-")
    inst = sc.Instance(binary, port + 10, os.path.join(top, "data"))
    inst.start()
    try:
        target = Target("direct", inst.port, inst.port, inst.store)

        def term():
            """SIGTERM to the instance"""
            t0 = time.monotonic()
            target.exit = inst.stop(15, seconds=15)
            target.seconds = time.monotonic() - t0

        target.burst(threads=8, retry_seconds=0, term=term)
        sc.require(target.exit == 0, f"the instance exited {target.exit} on SIGTERM")
        inst.start()
        target.after_restart()
        refused = sum(v for k, v in target.out.counts.items() if not isinstance(k[1], int))
        sc.require(refused > 0, "the signal did not fall inside the burst")
        sc.require_listed_once(target.out, target.entries, target.before, TAG, allow_unanswered=True)
    finally:
        inst.stop()
        sc.shutil.rmtree(top, ignore_errors=True)


def behind_nginx(binary, port):
    """Instance 1 of the cluster stopped by the cluster script (which waits until it has
    exited); nginx sends what it could not take to the other one."""
    with sc.Cluster(binary, port, instances=2) as c:
        target = Target("nginx", port, c.instance_port(1), c.store)

        def term():
            """SIGTERM to instance 1 (waits until it has exited)"""
            t0 = time.monotonic()
            r = c.script("instance", "stop", "1")
            target.seconds = time.monotonic() - t0
            # The script kills an instance that ignores SIGTERM, and says so; the instance is
            # not its child, so its exit status is not seen here.
            sc.require("ignored" not in r.stderr, r.stderr)

        target.burst(threads=4, retry_seconds=20, term=term, seconds=5)
        c.instance("start", 1)
        target.after_restart()
        sc.require_listed_once(target.out, target.entries, target.before, TAG)
        failed = {k: v for k, v in target.out.counts.items() if k[1] not in (200, 303)}
        sc.require(not failed, f"failed requests behind nginx while an instance stopped: {failed}")


class Target:
    def __init__(self, name, port, instance_port, store):
        self.name, self.port, self.instance_port, self.store = name, port, instance_port, store
        self.exit = self.seconds = None

    def burst(self, threads, retry_seconds, term, seconds=4):
        self.before = len(self.store.entries())
        idle = sc.connect(self.instance_port)  # a kept-alive client doing nothing
        try:
            self.out = sc.drive(self.port, seconds=seconds, threads=threads, tag=TAG, list_every=1,
                                retry_seconds=retry_seconds, events=[(1.5, term)])
        finally:
            idle.close()
        sc.require(self.seconds is not None and self.seconds < 5,
                   f"{self.name}: SIGTERM during a burst with an idle connection open: stopped after "
                   f"{self.seconds} s")

    def after_restart(self):
        self.entries = self.store.entries()
        answered = [l for l in self.out.listings if l[1] == 303]
        sc.log(f"{self.name}: {self.out.summary()}; stopped {self.seconds:.2f} s after SIGTERM")
        sc.log(f"  listings: {len(self.out.listings)} sent, {len(answered)} answered 303; "
               f"list {self.before} before, {len(self.entries)} after the restart")
        sc.require(len(answered) > 0, f"{self.name}: no listing answered before SIGTERM")
        stored = [e for e in self.entries.values() if e[0].startswith(TAG + " ")]
        page = sc.request(self.port, "GET", "/hGetScoreList.asp")
        sc.require(page.status == 200 and page.text.count(TAG + " ") == min(100, len(stored)),
                   f"{self.name}: after a restart the list shows {page.text.count(TAG + ' ')} of "
                   f"{len(stored)} listings")


TARGETS = [("direct", direct), ("nginx", behind_nginx)]


def test(binary, port):
    for name, run in TARGETS:
        sc.log(f"--- {name}")
        run(binary, port)


if __name__ == "__main__":
    sc.main(test)
