#!/usr/bin/env python3
"""The keyboard's way round the window with the ad pane live, as a player has it: the pane's
browser running and showing a page with links, served on loopback (adsite.py). The focus is
read over the bus after every key, as a screen reader reads it.

 - While the page loads and reloads, the focus stays in the letter box: the pane never takes it.
 - Tab, two full rounds from the letter box: every stop in the window's order, the page's
   links in the pane's place (each as the page reports it: see adsite.py), and on out of the
   last link to the next stop; Shift+Tab, two rounds, the reverse.
 - A letter played after the pane has had the focus brings the focus back to the letter box;
   one more round of Tab after that.
With QEX_EXPECT_SANDBOX=1 (run-as-player.sh) the page must run in Chromium's sandbox: its
renderer in user and PID namespaces of its own, under a seccomp filter.
Prints each walk as it went; exits non-zero if any differs from the expected order.
Run: run-under-bus.sh game_driver -- test_tabwalk.py
"""

import os
import re
import sys

from adsite import LINKS, AdSite
from atspi_support import (A11yError, EventLog, Program, find, find_app, focus_window, key,
                           type_text, wait_for)

APP = "qex-hangman"
MAIN = "QEX Hangman"
WORDS = ["766"]  # lax: q is a miss

# The stops after the letter box, in the window's order, back to the letter box.
ROUND = ["Guess word", *[f"link {name}" for name in LINKS], "Missed Letters", "Guess Word",
         "Play word", "Current Word", "Guess a Letter", "Play letter", "Score", "Definition",
         "Guess a letter"]
BACK_ROUND = list(reversed(ROUND[:-1])) + ["Guess a letter"]


def stop_name(event):
    """A focus event as the walk prints it: the control's name (a Go button without what it
    would play)."""
    return re.sub(r"^(Play (letter|word)) .*", r"\1", event.source_name or "")


def processes():
    """Every process's parent and command line, from /proc."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                # Chromium rewrites its processes' titles into one string: split on blanks too.
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    argv = f.read().decode(errors="replace").replace("\0", " ").split() or [""]
            except (OSError, IndexError, ValueError):
                continue
            found[int(entry)] = (parent, argv)
    return found


def renderer_sandbox(program):
    """For each page renderer of the program's browser: (pid, sandboxed, what was read)."""
    table = processes()
    below, frontier = set(), {program.process.pid}
    while frontier:
        frontier = {pid for pid, (parent, _) in table.items() if parent in frontier} - below
        below |= frontier

    def kind(pid):
        argv = table[pid][1]
        if not argv[0].endswith("QtWebEngineProcess"):
            return None
        return next((a[len("--type="):] for a in argv if a.startswith("--type=")), None)

    mine = {ns: os.readlink(f"/proc/self/ns/{ns}") for ns in ("user", "pid")}
    renderers = []
    for pid in sorted(below):
        if kind(pid) != "renderer":
            continue
        try:
            with open(f"/proc/{pid}/status") as f:
                seccomp = next(line.split()[1] for line in f if line.startswith("Seccomp:"))
            own = [ns for ns in mine if os.readlink(f"/proc/{pid}/ns/{ns}") != mine[ns]]
        except (OSError, StopIteration):
            continue
        unsandboxed = "--no-sandbox" in table[pid][1]
        sandboxed = not unsandboxed and seccomp == "2" and own == ["user", "pid"]
        renderers.append((pid, sandboxed, f"seccomp mode {seccomp}, own namespaces {own or 'none'}"
                                          f"{', --no-sandbox' if unsandboxed else ''}"))
    return renderers


# What the bus shows of the pane itself while its page has the focus: the pane and the view.
PANE = {"Advertisement", ""}


def focus_after(log, site, *keys):
    """Presses the keys; where the focus is once the events have settled: the control the bus
    last reported it on, or, while it stays in the pane, the link the page last reported."""
    log.mark()
    links_before = len(site.focused_links)
    for k in keys:
        key(k)

    def moved():
        return (any(e.type == "focus:" for e in log.since_mark())
                or len(site.focused_links) > links_before)
    try:
        wait_for(moved, timeout=5, what="a focus event")
    except A11yError:
        return "(no focus event)"
    log.settle(quiet=0.5)
    focused = [stop_name(e) for e in log.since_mark() if e.type == "focus:"]
    outside = [name for name in focused if name not in PANE]
    links = site.focused_links[links_before:]
    if outside:
        return outside[-1]
    if links:
        return f"link {links[-1]}"
    return focused[-1] if focused[-1] else "(the pane's view)"


def walk(log, site, keysym, expected, label):
    """Presses keysym once per expected stop; prints and returns (label, got, expected)."""
    got = []
    for want in expected:
        stop = focus_after(log, site, keysym)
        got.append(stop)
        print(f"  {keysym:9} -> {stop}{'' if stop == want else f'   (expected {want})'}")
    return label, got, expected


def main():
    log = EventLog()
    results, failures = [], []
    with AdSite() as site, Program(extra_args=[f"--ad-page={site.url}", *WORDS]) as program:
        try:
            app = find_app(APP)
            focus_window(MAIN)
            pane = find(app, name="Advertisement")
            wait_for(site.reloaded, timeout=60, what="the pane to load the page and reload it")
            wait_for(lambda: pane.description == "Page shown", timeout=30,
                     what="the page shown in the pane")
            log.settle(quiet=1.0)
        except A11yError as e:
            print(f"FAIL the start: {e}\nrequests: {site.requests}", file=sys.stderr)
            return 1
        print(f"the pane shows {site.url}; requests: {site.requests}")

        renderers = renderer_sandbox(program)
        for pid, sandboxed, what in renderers:
            print(f"page renderer {pid} (uid {os.getuid()}): {what}: "
                  f"{'sandboxed' if sandboxed else 'not sandboxed'}")
        if os.environ.get("QEX_EXPECT_SANDBOX") == "1" and (
                not renderers or not all(sandboxed for _, sandboxed, _ in renderers)):
            failures.append("the page does not run in the browser's sandbox")

        taken = [stop_name(e) for e in log.events if e.type == "focus:"]
        print(f"focus while the page loaded and reloaded: {taken}, in the page: {site.focused_links}")
        if not taken or set(taken) != {"Guess a letter"} or site.focused_links:
            failures.append(f"while the page loaded the focus went to {taken}, "
                            "not only to the letter box")

        for round_number in (1, 2):
            print(f"Tab, round {round_number}:")
            results.append(walk(log, site, "Tab", ROUND, f"Tab round {round_number}"))
        for round_number in (1, 2):
            print(f"Shift+Tab, round {round_number}:")
            results.append(walk(log, site, "shift+Tab", BACK_ROUND, f"Shift+Tab round {round_number}"))

        print("a letter played after the pane had the focus:")
        type_text("q")
        played = focus_after(log, site, "Return")
        print(f"  q, Return -> {played}")
        results.append(("the play", [played], ["Guess a letter"]))
        print("Tab, round 3 (after the play):")
        results.append(walk(log, site, "Tab", ROUND, "Tab round 3"))
        program.check_alive()

    print("---- the walks")
    for label, got, expected in results:
        print(f"{label}: {' -> '.join(got)}")
        if got != expected:
            failures.append(f"{label} went {' -> '.join(got)}\n  expected {' -> '.join(expected)}")
    for failure in failures:
        print(f"FAIL {failure}", file=sys.stderr)
    checks = len(results) + 1
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
