#!/usr/bin/env python3
"""A database that stops answering must not stop the site: one instance on PostgreSQL,
another session locks every table and holds the lock, then 40 list requests marked `?new=`
with made-up ids and one listing arrive. The pages that need no database answer within a
second while they wait; every request gets an answer; the listing gets the 503 page within a
few seconds and stores nothing; service resumes when the lock goes. Prints each request's
status and time.

    tst_stuck_database.py PROGRAM PGDIR PORT   (PGDIR: the throw-away PostgreSQL's directory)

Every loop is bounded in count and time; nothing leaves 127.0.0.1.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as sc  # noqa: E402

PROGRAM, PGDIR, PORT = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
TABLES = "entries, used_tokens, signing_keys, schema_migrations"

check = sc.Checks()
psql = sc.psql


def request(method, path, body=None, timeout=30):
    """(status, headers, text, seconds); status 0 when no answer came."""
    r = sc.try_request(PORT, method, path, body=body, timeout=timeout)
    return r.status, r.headers, r.text, r.seconds


class TableLock:
    """Another session that holds every table in ACCESS EXCLUSIVE mode until released."""

    def __init__(self, uri):
        self.uri = uri
        self.proc = subprocess.Popen(["psql", "-q", "-X", uri], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, text=True)
        self.proc.stdin.write("BEGIN;\nLOCK TABLE %s IN ACCESS EXCLUSIVE MODE;\n" % TABLES)
        self.proc.stdin.flush()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.held() < 3:
            time.sleep(0.05)

    def held(self):
        count = psql(self.uri, "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                               "WHERE l.mode = 'AccessExclusiveLock' AND l.granted "
                               "AND c.relname IN ('entries', 'used_tokens', 'schema_migrations')")
        return int(count or 0)

    def release(self):
        if self.proc.poll() is None:
            self.proc.stdin.write("COMMIT;\n")
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def main():
    uri = sc.pgserver("uri", PGDIR).stdout.strip()
    psql(uri, "DROP TABLE IF EXISTS %s" % TABLES)
    tmp = tempfile.mkdtemp(prefix="qex-site-stuck-")
    server = sc.Instance(PROGRAM, PORT, tmp, "--database", uri, logfile=os.path.join(tmp, "server.log"))
    lock = None
    try:
        server.start()
        first = sc.get_form(PORT, 5)
        check(request("POST", first.action, first.body("Before"))[0] == 303, "an entry is listed first")
        highest = int(psql(uri, "SELECT max(id) FROM entries"))
        pending = sc.get_form(PORT, 9)

        lock = TableLock(uri)
        check(lock.held() == 3, "another session holds every table locked")

        results = []  # (label, status, seconds, headers, body)
        guard = threading.Lock()

        def run(label, method, path, body=None):
            status, headers, text, took = request(method, path, body)
            with guard:
                results.append((label, status, took, headers, text))

        crowd = [threading.Thread(target=run, args=("?new=%d" % (highest + 1000 + i), "GET",
                                                    "/hGetScoreList.asp?new=%d" % (highest + 1000 + i)))
                 for i in range(40)]
        crowd.append(threading.Thread(target=run, args=("listing", "POST", pending.action,
                                                        pending.body("During the lock"))))
        for t in crowd:
            t.start()
        time.sleep(0.2)
        # While the crowd waits: the pages that need no database.
        quick = [("how to play", "/hHowToPlay.asp"), ("home page", "/"), ("score page", "/hGetScore.asp?score=" + sc.score_code(12)),
                 ("cached list", "/hGetScoreList.asp")]
        for label, path in quick:
            run(label, "GET", path)
        for t in crowd:
            t.join(40)

        print("\n%-22s %6s %8s" % ("request", "status", "seconds"))
        for label, status, took, _, _ in sorted(results, key=lambda r: r[2]):
            print("%-22s %6d %8.3f" % (label, status, took))
        print(flush=True)

        by_label = {r[0]: r for r in results}
        for label, _ in quick:
            _, status, took, _, text = by_label[label]
            check(status == 200 and took < 1.0, "%s answers within a second while the crowd waits (%d in %.3f s)"
                  % (label, status, took))
        check("Before" in by_label["cached list"][4], "the cached list shows the entries")
        marked = [r for r in results if r[0].startswith("?new=")]
        check(len(marked) == 40 and all(r[1] == 200 for r in marked),
              "every marked list request is answered with the list (%d answered, statuses %s)"
              % (len(marked), sorted({r[1] for r in marked})))
        check(len(results) == 45 and all(r[1] != 0 for r in results),
              "every request got an answer (%d of %d)" % (sum(r[1] != 0 for r in results), len(results)))
        _, status, took, headers, text = by_label["listing"]
        check(status == 503 and headers.get("retry-after") and "try again" in text and took < 5.0,
              "the listing gets the 503 page with Retry-After in %.2f s" % took)
        check(lock.held() == 3, "the lock was held throughout")
        lock.release()
        check(psql(uri, "SELECT count(*) FROM entries WHERE name = 'During the lock'") == "0",
              "the refused listing stored nothing")

        # Service resumes by itself once the lock goes.
        resumed = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and resumed is None:
            status, headers, _, _ = request("POST", pending.action, pending.body("After the lock"))
            if status == 303:
                resumed = headers.get("location", "")
            else:
                time.sleep(0.2)
        check(resumed is not None, "the same form lists once the lock is gone")
        if resumed:
            status, _, text, _ = request("GET", resumed)
            check(status == 200 and "After the lock <em>(new)</em>" in text, "the list shows it marked")
    finally:
        if lock:
            lock.release()
        status = server.stop_status()
        check(status == 0, "the site stops with status 0 on SIGTERM (%s)" % status)
        sys.stdout.write("".join("  server: " + line + "\n" for line in server.log().splitlines()
                                 if " 503 " in line or "qex-hangman-site:" in line))
        shutil.rmtree(tmp, ignore_errors=True)
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
