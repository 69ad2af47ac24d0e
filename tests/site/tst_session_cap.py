#!/usr/bin/env python3
"""Idle connections cannot take the site: one instance capped at 50 open sessions gets 200
connections that send nothing, from one address, straight to it. A GET / from another
connection still answers within a second, and the connections that have waited longest for
a request are the ones closed, also one that dribbles its request.

    tst_session_cap.py PROGRAM PORT

Every loop is bounded in count and time; nothing leaves 127.0.0.1.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as sc  # noqa: E402

PROGRAM, PORT = os.path.abspath(sys.argv[1]), int(sys.argv[2])
CAP = 50
IDLE = 200

check = sc.Checks()


def get(path, timeout=5):
    """(status, seconds) of a GET on a fresh connection; status 0 when no answer came."""
    r = sc.try_request(PORT, "GET", path, timeout=timeout)
    return r.status, r.seconds


def main():
    tmp = tempfile.mkdtemp(prefix="qex-site-cap-")
    server = sc.Instance(PROGRAM, PORT, tmp, "--max-sessions", str(CAP), "--read-timeout", "60",
                         logfile=os.path.join(tmp, "server.log"))
    idle = []
    try:
        server.start()

        # A client that sends half a request and stops is waiting as much as one that sends nothing.
        begun = sc.connect(PORT, timeout=5)
        begun.sendall(b"GET /hHowToPlay.asp HTTP/1.1\r\nHost: x\r\n")
        time.sleep(0.1)
        for _ in range(IDLE):
            idle.append(sc.connect(PORT, timeout=5))
            time.sleep(0.002)  # in order, so that "idle longest" is well defined
        time.sleep(0.3)

        status, took = get("/")
        check(status == 200 and took < 1.0, "GET / answers within a second past the cap (%d in %.3f s)" % (status, took))
        closed = [sc.closed_by_server(s) for s in idle]
        kept = closed.count(False)
        check(kept <= CAP, "at most %d sessions stay open (%d of %d idle connections kept)" % (CAP, kept, IDLE))
        check(all(closed[:IDLE - CAP]) and not any(closed[-(CAP - 2):]),
              "the connections idle longest were the ones closed (first open: %s)"
              % (closed.index(False) if False in closed else None))
        check(sc.closed_by_server(begun), "the connection that began a request first and stopped was closed")
        begun.close()
        status, took = get("/hHowToPlay.asp")
        check(status == 200 and took < 1.0, "pages keep answering (%d in %.3f s)" % (status, took))
    finally:
        for s in idle:
            s.close()
        code = server.stop_status()
        check(code == 0, "the site stops with status 0 on SIGTERM (%s)" % code)
        shutil.rmtree(tmp, ignore_errors=True)
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
