#!/usr/bin/env python3
"""Flooding the list and undoing it, on one instance with SQLite over real HTTP on loopback:
the site-wide ceiling on listings answers 429 in the site's style and stores nothing; clients
are counted per address, IPv6 ones per /64; one hide command removes a flood from the list
while it stays in the store; the log names the cause of a 503 without the form's data and an
X-Forwarded-For address as parsed; /favicon.ico is the launcher's icon; export-static never
writes through a planted link.

    tst_flood.py PROGRAM PORT        (one instance at a time, on PORT to PORT+3)

Nothing leaves 127.0.0.1.
"""
import os
import re
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as sc  # noqa: E402

PROGRAM, PORT = os.path.abspath(sys.argv[1]), int(sys.argv[2])
HOST = sc.HOST
check = sc.Checks()
code = sc.score_code


class Site(sc.Instance):
    """One instance on SQLite in TMP/NAME, on a port of the test's own; its listing limits are
    the ones given, or the program's own."""

    def __init__(self, tmp, name, offset, *args, ready=sc.healthy):
        data = os.path.join(tmp, name)
        os.makedirs(data, exist_ok=True)
        limits = [a for a in ("--listings-per-minute", "--client-listings-per-minute") if a not in args]
        super().__init__(PROGRAM, PORT + offset, data, *args, logfile=os.path.join(tmp, name + ".log"))
        # The harness turns off the limits not given; this test means the program's own.
        for limit in limits:
            i = self.extra.index(limit)
            del self.extra[i:i + 2]
        self.start(ready)

    def stop(self):
        try:
            super().stop(seconds=15)
        except AssertionError as e:  # it had to be killed
            check(False, str(e))

    def log_text(self):
        return self.log()

    def request(self, method, path, body=None, headers=None):
        r = sc.request(self.port, method, path, body=body, headers=headers, timeout=10)
        return r.status, r.headers, r.body

    def list_page(self):
        return self.request("GET", "/hGetScoreList.asp")[2].decode()

    def listing(self, name, score=7, client=None):
        """Gets a score form and sends it with a name: (status, headers, page)."""
        form = sc.get_form(self.port, score)
        headers = {"X-Forwarded-For": client} if client else {}
        status, headers, body = self.request("POST", form.action, form.body(name), headers)
        return status, headers, body.decode()


def entries(data):
    """The store's rows as `list` prints them: [id, rank, name, streak, date, hidden]."""
    return [[str(i), *row] for i, row in sc.Store(PROGRAM, ["--data", data]).rows().items()]


def in_site_style(status, headers, body, title):
    return (headers.get("content-type", "").startswith("text/html") and sc.site_page(body, title)
            and '<p class="problem">' in body)


def ceiling_and_hide(tmp):
    site = Site(tmp, "ceiling", 0, "--listings-per-minute", "5", "--client-listings-per-minute", "0")
    try:
        check(site.listing("Player One", 30)[0] == 303, "a player lists before the flood")
        time.sleep(1.1)  # the list keeps whole seconds: the flood begins after the player's second
        flood_start = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime())
        answers = [site.listing("Flood %d" % i, 4000 + i) for i in range(8)]
        statuses = [a[0] for a in answers]
        check(statuses == [303] * 4 + [429] * 4,
              "a ceiling of 5 a minute takes 4 more listings, then answers 429 (%s)" % statuses)
        status, headers, body = answers[-1]
        check(in_site_style(status, headers, body, "The list is busy just now") and "again in a minute" in body,
              "the ceiling's 429 is a page in the site's style that says to try again")
        retry = headers.get("retry-after", "")
        check(retry.isdigit() and 1 <= int(retry) <= 60, "the 429 says when to retry (Retry-After: %r)" % retry)
        names = [e[2] for e in entries(site.data)]
        check(sorted(n for n in names if n.startswith("Flood")) == ["Flood %d" % i for i in range(4)],
              "the refused listings stored nothing (%s)" % names)
        check(all("Flood %d" % i in site.list_page() for i in range(4)), "the flood is on the public list")

        # One command undoes the flood; the list follows within a second or two.
        r = site.store.run("hide", "--since", flood_start, "--name", "Flood 0")
        check(r.returncode == 0, "hiding by time and name works on a running site (%s)" % (r.stdout + r.stderr).strip())
        r = site.store.run("hide", "--since", flood_start)
        check(r.returncode == 0 and r.stdout.strip() == "3 of 4 entries matching are hidden now (1 already hidden).",
              "one hide --since command takes the rest of the flood (%r)" % (r.stdout + r.stderr))
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and "Flood" in site.list_page():
            time.sleep(0.1)
        page = site.list_page()
        check("Flood" not in page and "Player One" in page, "the public list shows no flood, and the player stays")
        rows = entries(site.data)
        check(sum(1 for e in rows if e[2].startswith("Flood") and e[5] == "yes") == 4,
              "the hidden flood stays in the store, marked hidden")
    finally:
        site.stop()


def per_client(tmp):
    # Behind a trusted proxy, as in production: the client is X-Forwarded-For's address.
    site = Site(tmp, "clients", 1, "--listings-per-minute", "0", "--client-listings-per-minute", "1",
                "--trusted-proxy", HOST)
    try:
        # An IPv6 client changes its address within its /64 at will: it is one client.
        same64 = ["2001:db8:5:6::%x" % (i + 1) for i in range(11)]
        statuses = [site.listing("Six %d" % i, 9, client=a)[0] for i, a in enumerate(same64)]
        check(statuses == [303] * 10 + [429], "eleven addresses of one /64 get a burst of 10, then 429 (%s)" % statuses)
        status, headers, body = site.listing("Six more", 9, client="2001:DB8:5:6:ffff::9")
        check(status == 429 and in_site_style(status, headers, body, "Too many names from your address"),
              "the same /64 spelt in capitals is the same client, answered in the site's style")
        cases = [
            ("2001:db8:5:7::1", 303, "the next /64 is another client"),
            ("192.0.2.10", 303, "an IPv4 client is its own"),
            ("::ffff:192.0.2.11", 303, "an IPv4-mapped address counts as its IPv4 address"),
        ]
        for client, want, what in cases:
            got = site.listing("Other", 9, client=client)[0]
            check(got == want, "%s (%s: %d)" % (what, client, got))
        check("2001:db8:5:6:ffff::9" in site.log_text(), "X-Forwarded-For is logged as the address it parsed to")
    finally:
        site.stop()


def logged_causes(tmp):
    # A database that cannot be reached: 503s whose cause is logged, without the form.
    # Not healthy (/healthz says the store cannot be reached): started once it listens.
    site = Site(tmp, "nodb", 2, "--database", "postgresql://qex@127.0.0.1:1/none", ready=sc.listening)
    try:
        status, _, _ = site.request("GET", "/hGetScoreList.asp")
        check(status == 503, "the list is 503 while the database cannot be reached")
        # With no store to read a signing key from, the instance makes no score page; the form
        # is one a player kept from before: signed with a key this instance has never read.
        token = sc.sign_token((1, os.urandom(32)), 12, int(time.time()) + 3600, os.urandom(16).hex())
        form = urllib.parse.urlencode({"score": code(12), "token": token, "name": "Secret Name Zq"})
        status, headers, body = site.request("POST", "/hGetScore.asp", form)
        check(status == 503, "a listing is 503 while the database cannot be reached (%d)" % status)
        time.sleep(0.2)
        lines = [l for l in site.log_text().splitlines() if re.search(r" 503 \d+ ", l)]
        check(len(lines) == 2 and all(re.search(r' cause="[^"]+"$', l) for l in lines)
              and 'cause="PostgreSQL: connection' in lines[1],
              "each 503 is one log line that ends with its cause (%s)" % lines)
        check("Zq" not in site.log_text() and "Secret" not in site.log_text(),
              "the log holds nothing of the form")
    finally:
        site.stop()


def favicon(tmp):
    site = Site(tmp, "icon", 3)
    try:
        status, headers, body = site.request("GET", "/favicon.ico")
        count = int.from_bytes(body[4:6], "little") if len(body) > 6 else 0
        check(status == 200 and headers.get("content-type") == "image/vnd.microsoft.icon" and body[:4] == b"\0\0\1\0"
              and count == 3 and body.count(b"\x89PNG") == 3,
              "/favicon.ico is an icon holding the launcher's PNGs (%d, %s, %d images)"
              % (status, headers.get("content-type"), count))
    finally:
        site.stop()


def export_static(tmp):
    out = os.path.join(tmp, "static")
    victim_dir = os.path.join(tmp, "victim")
    os.makedirs(out)
    os.makedirs(victim_dir)
    victim = os.path.join(victim_dir, "precious")
    with open(victim, "w") as f:
        f.write("keep me")
    # Someone who may write to the directory plants links under the names the export writes.
    os.symlink(victim, os.path.join(out, "index.html"))
    os.symlink(victim, os.path.join(out, "hHowToPlay.asp.new"))
    r = sc.command(PROGRAM, "export-static", out)
    check(r.returncode == 0, "export-static succeeds over planted file links (%s)" % r.stderr.strip())
    check(open(victim).read() == "keep me", "the link's target is untouched")
    check(not os.path.islink(os.path.join(out, "index.html")) and "<!DOCTYPE html>" in open(os.path.join(out, "index.html")).read(),
          "the planted link was replaced by the page itself")
    check(oct(os.stat(os.path.join(out, "index.html")).st_mode & 0o777) == "0o644", "the pages are readable by the web server")
    check(not [n for n in os.listdir(out) if n.startswith(".")], "no temporary file is left behind")
    for status in (400, 413, 429, 500, 502, 503, 504):
        page = open(os.path.join(out, "errors", "%d.html" % status)).read()
        check('<link rel="stylesheet" href="/site.css">' in page, "errors/%d.html is a page in the site's style" % status)

    # A planted link to a directory: refused with one line, nothing written through it.
    out2 = os.path.join(tmp, "static2")
    os.makedirs(out2)
    os.symlink(victim_dir, os.path.join(out2, "errors"))
    r = sc.command(PROGRAM, "export-static", out2)
    check(r.returncode == 1 and len(r.stderr.splitlines()) == 1 and "errors is not a directory" in r.stderr,
          "a planted directory link is refused with one line (%d, %r)" % (r.returncode, r.stderr))
    check(sorted(os.listdir(victim_dir)) == ["precious"], "nothing was written into the linked directory")


def main():
    with tempfile.TemporaryDirectory(prefix="qex-flood-") as tmp:
        for part in (ceiling_and_hide, per_client, logged_causes, favicon, export_static):
            try:
                part(tmp)
            except Exception as e:  # one broken part must not hide the others' results
                check(False, "%s raised %r" % (part.__name__, e))
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
