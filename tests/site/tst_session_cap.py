#!/usr/bin/env python3
"""Idle connections cannot take the site: one instance capped at 50 open sessions gets 200
connections that send nothing, from one address, straight to it. A GET / from another
connection still answers within a second, and the connections that have waited longest for
a request are the ones closed, also one that dribbles its request.

    tst_session_cap.py PROGRAM

Every loop is bounded in count and time; nothing leaves 127.0.0.1.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
HOST = "127.0.0.1"
PORT = int(sys.argv[-1])
CAP = 50
IDLE = 200

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def get(path, timeout=5):
    """(status, seconds) of a GET on a fresh connection; status 0 when no answer came."""
    started = time.monotonic()
    got = b""
    try:
        with socket.create_connection((HOST, PORT), timeout=timeout) as s:
            s.sendall(b"GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path.encode())
            while b"\r\n" not in got:
                chunk = s.recv(4096)
                if not chunk:
                    break
                got += chunk
    except OSError:
        pass
    m = re.match(rb"HTTP/1\.1 (\d{3})", got)
    return (int(m.group(1)) if m else 0), time.monotonic() - started


def closed_by_server(s):
    """True when the server has closed this connection (reads end of stream or a reset)."""
    s.settimeout(0.05)
    try:
        return s.recv(1) == b""
    except socket.timeout:
        return False
    except OSError:
        return True


def main():
    tmp = tempfile.mkdtemp(prefix="qex-site-cap-")
    log = open(os.path.join(tmp, "server.log"), "wb+")
    server = subprocess.Popen([PROGRAM, "--listen", "%s:%d" % (HOST, PORT), "--data", tmp,
                               "--max-sessions", str(CAP), "--read-timeout", "60"],
                              stdout=subprocess.DEVNULL, stderr=log)
    idle = []
    try:
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and get("/healthz", timeout=1)[0] != 200:
            time.sleep(0.1)

        # A client that sends half a request and stops is waiting as much as one that sends nothing.
        begun = socket.create_connection((HOST, PORT), timeout=5)
        begun.sendall(b"GET /hHowToPlay.asp HTTP/1.1\r\nHost: x\r\n")
        time.sleep(0.1)
        for _ in range(IDLE):
            idle.append(socket.create_connection((HOST, PORT), timeout=5))
            time.sleep(0.002)  # in order, so that "idle longest" is well defined
        time.sleep(0.3)

        status, took = get("/")
        check(status == 200 and took < 1.0, "GET / answers within a second past the cap (%d in %.3f s)" % (status, took))
        closed = [closed_by_server(s) for s in idle]
        kept = closed.count(False)
        check(kept <= CAP, "at most %d sessions stay open (%d of %d idle connections kept)" % (CAP, kept, IDLE))
        check(all(closed[:IDLE - CAP]) and not any(closed[-(CAP - 2):]),
              "the connections idle longest were the ones closed (first open: %s)"
              % (closed.index(False) if False in closed else None))
        check(closed_by_server(begun), "the connection that began a request first and stopped was closed")
        begun.close()
        status, took = get("/hHowToPlay.asp")
        check(status == 200 and took < 1.0, "pages keep answering (%d in %.3f s)" % (status, took))
    finally:
        for s in idle:
            s.close()
        server.terminate()
        try:
            code = server.wait(15)
        except subprocess.TimeoutExpired:
            server.kill()
            code = server.wait()
        check(code == 0, "the site stops with status 0 on SIGTERM")
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    for f in failures:
        print("  " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
