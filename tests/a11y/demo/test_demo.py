#!/usr/bin/env python3
"""The harness end to end on the demo, as a screen reader user would meet it: type a word,
hear the label change, open a modal dialog, land on its default button, close it and go on.
Run: run-under-bus.sh a11y_demo -- test_demo.py
"""

import sys

from atspi_support import (A11yError, EventLog, Program, dump, find, find_all, find_app,
                           focus_window, key, states, text, type_text, wait_for)

APP = "a11y-demo"
MAIN = "A11y Demo"
NAME_CHANGED = "object:property-change:accessible-name"


def inserted_into(log, name):
    return "".join(e.data for e in log.matching("object:text-changed:insert", source_name=name))


def focused_control(root):
    return find(root, predicate=lambda n: {"focused", "focusable"} <= states(n))


def typed(word):
    def check(app, log):
        edit = find(app, name="Your guess", role="text")
        wait_for(lambda: text(edit) == word, what=f"the line edit to read {word!r}")
        wait_for(lambda: inserted_into(log, "Your guess").endswith(word),
                 what=f"text-changed:insert events spelling {word!r}")
    return check


def label_says(words):
    def check(app, log):
        log.wait(NAME_CHANGED, source_role="label", source_name=words)
        find(app, name=words, role="label")
    return check


def dialog_opened(app, log):
    log.wait("window:activate", source_role="dialog", source_name="Confirm")
    log.wait("focus:", source_role="push button", source_name="Close")
    dialog = find(app, name="Confirm", role="dialog")
    find(dialog, name="Start a new round?", role="label")
    button = focused_control(dialog)
    if (button.name, button.getRoleName()) != ("Close", "push button"):
        raise A11yError(f"focus is on [{button.getRoleName()}] {button.name!r}")
    if "is default" not in states(button):
        raise A11yError("the focused button is not the default one")


def dialog_closed(app, log):
    log.wait("window:activate", source_name=MAIN)
    log.wait("focus:", source_role="text", source_name="Your guess")
    wait_for(lambda: not find_all(app, name="Confirm", role="dialog"),
             what="the dialog to leave the tree")


# (what, what to send: ("key", keysym) or ("type", text), check)
STEPS = [
    ("type a word", [("type", "serendipity")], typed("serendipity")),
    ("Enter puts it on the label", [("key", "Return")], label_says("You typed: serendipity")),
    ("F2 opens the modal dialog", [("key", "F2")], dialog_opened),
    ("Enter presses its default button", [("key", "Return")], dialog_closed),
    ("typing reaches the main window again", [("key", "ctrl+a"), ("type", "quixotic")],
     typed("quixotic")),
    ("Enter puts that on the label", [("key", "Return")], label_says("You typed: quixotic")),
]


def main():
    log = EventLog()
    with Program() as program:
        app = find_app(APP)
        focus_window(MAIN)
        log.wait("focus:", source_name="Your guess")
        for number, (what, sends, check) in enumerate(STEPS, 1):
            log.mark()
            for kind, arg in sends:
                (type_text if kind == "type" else key)(arg)
            try:
                check(app, log)
                program.check_alive()
            except A11yError as e:
                print(f"FAIL step {number}: {what}\n{e}\ntree:\n{dump(app)}", file=sys.stderr)
                return 1
            print(f"ok step {number}: {what}")
    log.close()
    print(f"{len(STEPS)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
