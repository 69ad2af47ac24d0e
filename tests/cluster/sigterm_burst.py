#!/usr/bin/env python3
"""SIGTERM during a burst of listings: the server finishes what it took, exits 0, and every
listing answered 303 is on the list after it starts again; nothing it did not answer is.
Once on one SQLite instance reached directly, once on an instance behind nginx, where the
other instance takes the rest of the burst."""

import os
import tempfile
import time

import sitecluster as sc


def direct(binary, port):
    top = tempfile.mkdtemp(prefix="qex-sigterm-")
    inst = sc.Instance(binary, port, os.path.join(top, "data"))
    inst.start()
    try:
        before = len(inst.store.entries())
        code = {}

        def term():
            """SIGTERM to the instance"""
            t0 = time.monotonic()
            code["exit"] = inst.stop(15, seconds=15)
            code["seconds"] = time.monotonic() - t0

        # Listings only, each sent once: what meets the closed door stays unanswered.
        out = sc.drive(port, seconds=4, threads=6, tag="term", list_every=1, retry_seconds=0,
                       events=[(1.5, term)])
        sc.require(code.get("exit") == 0, f"the instance exited {code.get('exit')} on SIGTERM")
        inst.start()
        entries = inst.store.entries()
        answered = sum(1 for l in out.listings if l[1] == 303)
        sc.log(f"SQLite, direct: {out.summary()}; stopped {code['seconds']:.2f} s after SIGTERM, exit 0")
        sc.log(f"  listings: {len(out.listings)} sent, {answered} answered 303, "
               f"{len(out.listings) - answered} unanswered; list {before} before, {len(entries)} after restart")
        refused = sum(v for k, v in out.counts.items() if not isinstance(k[1], int))
        sc.require(answered > 0 and refused > 0, "the signal did not fall inside the burst")
        sc.require_listed_once(out, entries, before, "term", allow_unanswered=True)
    finally:
        inst.stop()
        sc.shutil.rmtree(top, ignore_errors=True)


def behind_nginx(binary, port):
    with sc.Cluster(binary, port, instances=2) as c:
        before = len(c.store.entries())

        def term():
            """SIGTERM to instance 1 (waits until it has exited)"""
            r = c.script("instance", "stop", "1")
            sc.require("ignored" not in r.stderr, r.stderr)

        out = sc.drive(port, seconds=5, threads=4, tag="term", list_every=1, events=[(1.5, term)])
        c.instance("start", 1)
        entries = c.store.entries()
        sc.log(f"behind nginx: {out.summary()}")
        sc.log(f"  listings: {len(out.listings)} sent, {sum(1 for l in out.listings if l[1] == 303)} answered 303; "
               f"list {before} before, {len(entries)} after")
        sc.require_listed_once(out, entries, before, "term")
        failed = {k: v for k, v in out.counts.items() if k[1] not in (200, 303)}
        sc.require(not failed, f"failed requests behind nginx while an instance stopped: {failed}")


def test(binary, port):
    direct(binary, port + 10)
    behind_nginx(binary, port)


if __name__ == "__main__":
    sc.main(test)
