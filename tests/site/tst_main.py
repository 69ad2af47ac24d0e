#!/usr/bin/env python3
"""The site program's command line as an operator meets it: every mistake answered with one
clear line and a non-zero exit, and the commands that undo a flood of made-up entries (hide
and unhide by id, id range, time range and name; list --since) on a SQLite store.

    tst_main.py PROGRAM

Nothing listens on a fixed port: the one "in use" is an ephemeral port this test holds.
"""
import os
import socket
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as sc  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
check = sc.Checks()


def run(*args):
    r = sc.command(PROGRAM, *args, timeout=30)
    return r.returncode, r.stdout, r.stderr


def listed(data, *extra):
    """The rows `list` prints, by id: (rank, name, streak, date, hidden)."""
    return sc.Store(PROGRAM, ["--data", data]).rows(*extra)


def mistakes(data, busy_port):
    # args, exit status, words the one line must hold
    table = [
        (["--bogus"], 2, "unknown option --bogus"),
        (["--bogus", "x"], 2, "unknown option --bogus"),
        (["serve", "--bogus=1"], 2, "unknown option --bogus"),
        (["-x"], 2, "unknown option -x"),
        (["frobnicate"], 2, "unknown command frobnicate"),
        (["--listen"], 2, "--listen needs a value"),
        (["--listen", "127.0.0.1:99999"], 2, "port 99999 is out of range"),
        (["--listen", "127.0.0.1:0"], 2, "port 0 is out of range"),
        (["--listen", "127.0.0.1"], 2, "HOST:PORT"),
        (["--listen", "127.0.0.1:80x"], 2, "port number"),
        (["--listen", "localhost:8080"], 2, "numeric IPv4 or [IPv6] address"),
        (["--trusted-proxy", "notanip"], 2, "--trusted-proxy takes an IPv4 or IPv6 address"),
        (["--read-timeout", "0"], 2, "--read-timeout takes 1 to 3600 seconds"),
        (["--read-timeout", "5s"], 2, "--read-timeout takes 1 to 3600 seconds"),
        (["--max-sessions", "0"], 2, "--max-sessions takes 1 to 1000000"),
        (["--max-sessions", "many"], 2, "--max-sessions takes 1 to 1000000"),
        (["--listings-per-minute", "-1"], 2, "--listings-per-minute takes 0 to"),
        (["--data", data, "--data", data], 2, "--data is given twice"),
        (["--database", "mysql://x", "list"], 2, "--database takes a postgresql:// address"),
        (["hide"], 2, "hide needs an id, or --ids, --since, --until or --name"),
        (["unhide"], 2, "unhide needs an id"),
        (["hide", "abc"], 2, "takes the id of an entry"),
        (["hide", "0"], 2, "takes the id of an entry"),
        (["hide", "1", "2"], 2, "hide takes one id"),
        (["hide", "1", "--name", "x"], 2, "not both"),
        (["hide", "--ids", "7"], 2, "--ids takes FIRST-LAST"),
        (["hide", "--ids", "9-3"], 2, "FIRST not above LAST"),
        (["hide", "--since", "yesterday"], 2, "--since takes a UTC time"),
        (["hide", "--until", "2026-13-01"], 2, "--until takes a UTC time"),
        (["hide", "--name", ""], 2, "--name takes a name"),
        (["list", "--name", "x"], 2, "list takes --since only"),
        (["serve", "--since", "2026-01-01"], 2, "serve takes no --ids"),
        (["export-static"], 2, "export-static takes one directory"),
        (["hide", "999", "--data", data], 1, "there is no entry 999"),
        (["hide", "--name", "Nobody", "--data", data], 1, "no entry matches; nothing changed"),
        # An unreachable database: the error alone, no header printed before it.
        (["list", "--database", "postgresql://qex@127.0.0.1:1/none"], 1, "PostgreSQL"),
        (["hide", "3", "--database", "postgresql://qex@127.0.0.1:1/none"], 1, "PostgreSQL"),
        (["serve", "--listen", "127.0.0.1:%d" % busy_port, "--data", data], 1,
         "cannot listen on 127.0.0.1:%d: bind: Address already in use" % busy_port),
    ]
    for args, status, words in table:
        got, out, err = run(*args)
        lines = err.splitlines()
        check(got == status and len(lines) == 1 and words in lines[0] and out == "",
              "%s: exit %d and one line with %r (exit %d, stdout %r, stderr %r)"
              % (" ".join(args) or "(nothing)", status, words, got, out[:80], err[:300]))


def operator(data):
    # The schema comes from the program itself; the rows are written straight into the file,
    # with the times a flood would have.
    check(listed(data) == {}, "an empty store lists its header and nothing else")
    rows = [("Ann", 40, "2026-03-01 10:00:00"), ("Bob", 30, "2026-03-01 11:00:00")]
    rows += [("Flood", 4000 + i, "2026-03-02 03:00:%02d" % i) for i in range(20)]
    rows += [("Flood2", 10, "2026-03-02 03:01:00"), ("Cy", 20, "2026-03-03 09:00:00")]
    with sqlite3.connect(os.path.join(data, "scores.sqlite3")) as db:
        db.executemany("INSERT INTO entries (name, streak, listed_at) VALUES (?, ?, ?)", rows)
    ids = {name: [i for i, r in listed(data).items() if r[1] == name] for name in ("Ann", "Bob", "Flood", "Flood2", "Cy")}
    check(len(ids["Flood"]) == 20, "twenty flood entries are listed")

    since = listed(data, "--since", "2026-03-02T03:00:10Z")
    check(set(since) == set(ids["Flood"][:10]) | set(ids["Flood2"]) | set(ids["Cy"])
          and all(r[0] != "-" for r in since.values()),
          "list --since shows the entries from that time on, with their ranks on the whole list")
    check(listed(data, "--since", "2026-03-04") == {}, "list --since after the last entry shows none")

    def hidden():
        return {i for i, r in listed(data).items() if r[4] == "yes"}

    # command, exit, words of the one line on stdout or stderr, hidden entries afterwards
    flood = set(ids["Flood"])
    ann, bob, cy = ids["Ann"][0], ids["Bob"][0], ids["Cy"][0]
    table = [
        (["hide", str(ann)], 0, "Entry %d is hidden now." % ann, {ann}),
        (["hide", str(ann)], 1, "entry %d is already hidden; nothing changed" % ann, {ann}),
        (["unhide", str(ann)], 0, "Entry %d is shown now." % ann, set()),
        (["unhide", str(ann)], 1, "entry %d is already shown; nothing changed" % ann, set()),
        # By exact name: Flood2 is another name.
        (["hide", "--name", "Flood"], 0, "20 of 20 entries matching are hidden now.", flood),
        (["hide", "--name", "Flood"], 0, "0 of 20 entries matching are hidden now (20 already hidden).", flood),
        (["unhide", "--name", "Flood"], 0, "20 of 20 entries matching are shown now.", set()),
        # By time range: the flood's minute, Flood2 a minute later outside it.
        (["hide", "--since", "2026-03-02 03:00", "--until", "2026-03-02 03:01"], 0,
         "20 of 20 entries matching are hidden now.", flood),
        (["unhide", "--since", "2026-03-02"], 0, "20 of 22 entries matching are shown now (2 already shown).", set()),
        # By id range, and by id range and name together.
        (["hide", "--ids", "%d-%d" % (bob, cy)], 0, "23 of 23 entries matching are hidden now.", set(ids["Bob"]) | flood | set(ids["Flood2"]) | {cy}),
        (["unhide", "--ids", "%d-%d" % (bob, cy), "--name", "Cy"], 0, "1 of 1 entry matching is shown now.",
         set(ids["Bob"]) | flood | set(ids["Flood2"])),
        (["unhide", "--ids", "1-100000"], 0, "22 of 24 entries matching are shown now (2 already shown).", set()),
    ]
    for args, status, words, after in table:
        got, out, err = run(*args, "--data", data)
        text = [line.removeprefix("qex-hangman-site: ") for line in (out + err).splitlines()]
        check(got == status and text == [words] and hidden() == after,
              "%s: exit %d, %r, %d hidden (exit %d, %r, hidden %s)"
              % (" ".join(args), status, words, len(after), got, out + err, sorted(hidden())))
    check(len(listed(data)) == 24, "hidden entries stay in the store: all 24 are still listed for the operator")


def main():
    with tempfile.TemporaryDirectory(prefix="qex-main-") as tmp:
        data = os.path.join(tmp, "data")
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        try:
            mistakes(data, busy.getsockname()[1])
        finally:
            busy.close()
        operator(data)
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
