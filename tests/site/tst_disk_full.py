#!/usr/bin/env python3
"""A full disk under one SQLite instance, two cases. The data directory full, then read-only,
under one running instance: a listing gets
the site's 503 page that says the list cannot take entries now, nothing is half-written (the
database stays whole, and the same form lists once the fault is gone), and pages are still
served. The directory is a small ext4 file system of its own on a loop device: filled to the
last block, then turned read-only under the open database the way the kernel does on a disk
error (ext4's trigger_fs_error with errors=remount-ro; Linux refuses a plain remount while
files are open for writing). And a small tmpfs filled by listings alone, then
mounted read-only before the instance starts. Mounting needs root, so others see the test
skipped.

    tst_disk_full.py PROGRAM PORT"""

import os
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as sc  # noqa: E402

SKIP = 77


def mount(*args):
    subprocess.run(["mount", *args], check=True, timeout=30)


def integrity(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
    try:
        return db.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        db.close()


def list_one(port, s, name, src="127.0.0.1"):
    form = sc.get_form(port, s, source=src)
    return form, sc.request(port, "POST", form.action, form.body(name), source=src)


def check_refused(r, what):
    sc.require(r.status == 503, f"{what}: a listing answered {r.status}: {r.text[:300]!r}")
    sc.require(r.headers.get("content-type", "").startswith("text/html"), f"{what}: not a page: {r.headers}")
    sc.require("retry-after" in r.headers, f"{what}: no Retry-After")
    sc.log(f"{what}: {r.status} {sc.page_words(r.text)[:200]!r}")


def findmnt_options(path):
    return subprocess.run(["findmnt", "-n", "-o", "OPTIONS", path], capture_output=True, text=True).stdout.strip().split(",")


def test(binary, port):
    if os.geteuid() != 0:
        sc.log("SKIP: mounting a small file system for the data directory needs root")
        sys.exit(SKIP)
    for name, case in CASES:
        sc.log(f"--- {name}")
        case(binary, port)


def ext4_filled_then_disk_error(binary, port):
    top = tempfile.mkdtemp(prefix="qex-sqlite-full-")
    data = os.path.join(top, "data")
    os.mkdir(data)
    image = os.path.join(top, "data.ext4")
    subprocess.run(["truncate", "-s", "16M", image], check=True, timeout=30)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-m", "0", image], check=True, timeout=60)
    mount("-o", "loop,errors=remount-ro", image, data)
    inst = sc.Instance(binary, port, data)
    try:
        inst.start()
        dbfile = os.path.join(data, "scores.sqlite3")
        for k in range(3):
            _, r = list_one(port, 100 + k, f"full ok {k}")
            sc.require(r.status == 303, f"a listing before the disk filled: {r}")
        before = inst.store.entries()

        # Fill every last block.
        filler = os.path.join(data, "filler")
        subprocess.run(["dd", "if=/dev/zero", f"of={filler}", "bs=4k"], capture_output=True, timeout=60)
        subprocess.run(["sync"], timeout=60)
        refused = []
        for k in range(40):
            form, r = list_one(port, 200 + k, f"full no {k}")
            if r.status == 303:
                continue  # pages the database file already had may still take an entry
            check_refused(r, "disk full")
            refused.append((form, f"full no {k}"))
            if len(refused) == 3:
                break
        sc.require(refused, "the disk was full but every listing went through")
        sc.require(sc.request(port, "GET", "/hGetScoreList.asp").status == 200, "the list failed on a full disk")
        sc.require(sc.request(port, "GET", "/hHowToPlay.asp").status == 200, "a page failed on a full disk")
        during = inst.store.entries()
        names = {e[0] for e in during.values()}
        sc.require(not any(n in names for _, n in refused), "a refused listing is on the list")
        sc.log(f"disk full: {len(refused)} listings refused, list {len(before)} -> {len(during)} entries")

        os.unlink(filler)
        os.sync()  # or the disk error below loses the unlink with the journal's last seconds
        for form, name in refused:
            r = sc.request(port, "POST", form.action, form.body(name))
            sc.require(r.status == 303, f"the same form after space came back: {r}")
        sc.require(integrity(dbfile) == "ok", "the database is damaged after the disk was full")

        # Read-only, as after a disk error, under the open database.
        device = os.path.basename(subprocess.run(["findmnt", "-n", "-o", "SOURCE", data], check=True,
                                                 capture_output=True, text=True).stdout.strip())
        with open(f"/sys/fs/ext4/{device}/trigger_fs_error", "w") as f:
            f.write("1\n")
        sc.require(sc.wait_for(lambda: {"ro", "emergency_ro"} & set(findmnt_options(data)), 5), "the file system did not turn read-only")
        form, r = list_one(port, 300, "readonly no")
        check_refused(r, "read-only")
        sc.require(sc.request(port, "GET", "/hGetScoreList.asp").status == 200, "the list failed read-only")
        sc.require(sc.request(port, "GET", "/hHowToPlay.asp").status == 200, "a page failed read-only")
        sc.require(inst.proc.poll() is None, "the instance died on a read-only disk")
        # The operator's repair: stop, check the file system, mount it again, start.
        code = inst.stop()
        sc.require(code == 0, f"the instance exited {code} on SIGTERM")
        subprocess.run(["umount", data], check=True, timeout=30)
        subprocess.run(["e2fsck", "-fy", image], capture_output=True, timeout=60)
        mount("-o", "loop,errors=remount-ro", image, data)
        inst.start()
        r = sc.request(port, "POST", form.action, form.body("readonly no"))
        sc.require(r.status == 303, f"the same form once writable again: {r.status} {sc.page_words(r.text)[:300]!r}")
        after = inst.store.entries()
        counts = {}
        for name, _, _ in after.values():
            counts[name] = counts.get(name, 0) + 1
        sc.require(all(v == 1 for v in counts.values()), f"names listed twice: {counts}")
        # The forms listed (303) just before the disk error are there too: each commit had
        # reached the disk before its answer.
        sc.require(len(after) == len(during) + len(refused) + 1,
                   f"{len(after)} entries after the disk error, expected {len(during)} + {len(refused)} listed "
                   f"before it + 1: listings answered 303 were lost")
        sc.require(integrity(dbfile) == "ok", "the database is damaged after read-only")
        sc.require(inst.proc.poll() is None, "the instance died")
        sc.log(f"read-only: refused, then listed once writable; list {len(after)} entries, integrity ok")
    finally:
        code = inst.stop()
        subprocess.run(["umount", "-l", data], timeout=30)
        subprocess.run(["rm", "-rf", top], timeout=30)
    sc.require(code == 0, f"the instance exited {code} on SIGTERM")


def tmpfs_filled_by_listings(binary, port):
    """A 512 kB tmpfs filled by listings alone: every listing answered 303 is stored and no
    other; then the same directory read-only from the start: the site starts, shows the
    list, refuses listings, writes nothing."""
    top = tempfile.mkdtemp(prefix="qex-tmpfs-full-")
    data = os.path.join(top, "full")
    os.mkdir(data)
    mount("-t", "tmpfs", "-o", "size=512k", "tmpfs", data)
    inst = sc.Instance(binary, port, data, logfile=os.path.join(top, "server.log"))
    try:
        inst.start()
        listed, refused, answer = [], 0, ""
        for i in range(3000):
            form, r = list_one(port, 5, "Filler %d" % i)
            if r.status == 303:
                listed.append(sc.listed_id(r))
            elif r.status == 503:
                refused += 1
                answer = r.text
                if refused >= 3:
                    break
            else:
                break
        sc.require(refused >= 1 and "cannot take new entries" in answer,
                   "a full disk gives a clear 503 page (%d listed, then refused)" % len(listed))
        sc.require(sc.request(port, "GET", "/hGetScoreList.asp").status == 200
                   and sc.request(port, "GET", "/").status == 200,
                   "pages and the list are still served on a full disk")
        sc.require(inst.stop() == 0, "the instance did not exit 0 on SIGTERM on a full disk")
        stored = inst.store.entries()
        sc.require(sorted(stored) == sorted(listed),
                   "a full disk leaves nothing half-written: %d answered 303, %d stored" % (len(listed), len(stored)))
        sc.log(f"tmpfs full: {len(listed)} listed, then refused with the site's 503 page; all of them stored")

        # The same directory made read-only: the site starts, shows the list, refuses listings.
        mount("-o", "remount,ro", data)
        inst.start()
        form, r = list_one(port, 6, "Read only")
        sc.require(r.status == 503 and "cannot take new entries" in r.text and r.headers.get("retry-after"),
                   "a read-only data directory gives a clear 503 page for a listing (got %d)" % r.status)
        listing = sc.request(port, "GET", "/hGetScoreList.asp")
        sc.require(listing.status == 200 and "Filler 0" in listing.text, "the list is served from a read-only directory")
        sc.require(inst.stop() == 0, "the instance did not exit 0 on SIGTERM on a read-only directory")
        sc.require(inst.store.entries() == stored, "something was written to the read-only directory")
        sc.log("tmpfs read-only: the list served, a listing refused with 503, nothing written")
    finally:
        inst.stop()
        subprocess.run(["umount", "-l", data], timeout=30)
        subprocess.run(["rm", "-rf", top], timeout=30)


# Two ways a disk fills, one SQLite instance each.
CASES = [
    ("ext4 filled by a file, then a disk error", ext4_filled_then_disk_error),
    ("tmpfs filled by listings, then read-only", tmpfs_filled_by_listings),
]


if __name__ == "__main__":
    sc.main(test)
