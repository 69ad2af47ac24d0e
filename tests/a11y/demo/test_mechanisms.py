#!/usr/bin/env python3
"""What each Qt accessibility mechanism puts on the AT-SPI bus, as tests/a11y/README.md
tables it. Each row presses one key of the demo, then F12, which renames the sentinel label:
events from one application arrive in order, so once the sentinel's is in, whatever the
row's key caused is in too, and "nothing" can be asserted without waiting on a clock.
Run: run-under-bus.sh a11y_demo -- test_mechanisms.py
"""

import sys

from atspi_support import (A11yError, EventLog, Program, dump, find, find_app, focus_window,
                           key, states, text)

APP = "a11y-demo"
MAIN = "A11y Demo"
NAME = "object:property-change:accessible-name"
DESCRIPTION = "object:property-change:accessible-description"
VALUE = "object:property-change:accessible-value"


def value_of(name, expected):
    def check(app):
        got = find(app, name=name).queryValue().currentValue
        if got != expected:
            raise A11yError(f"{name} reads {got}, not {expected}")
    return check


def text_of(name, expected):
    def check(app):
        got = text(find(app, name=name))
        if got != expected:
            raise A11yError(f"{name} reads {got!r}, not {expected!r}")
    return check


def has_state(name, role, state):
    def check(app):
        if state not in states(find(app, name=name, role=role)):
            raise A11yError(f"{name} is not {state}")
    return check


def readable(name, role):
    return lambda app: find(app, name=name, role=role)


# (key, what Qt does, events expected as (type, source role, source name, data), read-back).
# An empty list of events means the bus carries nothing at all for it.
ROWS = [
    ("Return", "QLabel::setText, label without an accessible name",
     [(NAME, "label", "You typed: ", None)], readable("You typed: ", "label")),
    ("F3", "QLabel::setText, label with an accessible name", [], readable("Named label", "label")),
    ("F4", "QWidget::setAccessibleName on a label",
     [(NAME, "label", "Name set by F4", None)], readable("Name set by F4", "label")),
    ("shift+F4", "QAccessibleEvent(NameChanged) on a label",
     [(NAME, "label", "You typed: ", None)], None),
    ("F5", "QWidget::setAccessibleDescription on the focused line edit",
     [(DESCRIPTION, "text", "Your guess", None)], None),
    ("shift+F5", "QAccessibleEvent(DescriptionChanged) on the focused line edit",
     [(DESCRIPTION, "text", "Your guess", None)], None),
    ("F6", "QProgressBar::setValue", [(VALUE, "progress bar", "Misses", None)],
     value_of("Misses", 1.0)),
    ("F7", "QAccessibleValueChangeEvent on a label", [], None),
    ("F8", "QAccessibleTextUpdateEvent on a label", [], None),
    ("F9", "QLineEdit::setText on a read-only line edit",
     [("object:text-changed:delete", "text", "Log", "Log start"),
      ("object:text-changed:insert", "text", "Log", "Log set by F9")],
     text_of("Log", "Log set by F9")),
    ("F10", "show() of a widget whose role is AlertMessage",
     [("object:state-changed:showing", "alert", "Banner alert", None)],
     has_state("Banner alert", "alert", "showing")),
    ("F1", "QAccessibleEvent(Alert) on a label", [], None),
    # Last: the message box takes the focus, and the sentinel's shortcut with it.
    ("F11", "QMessageBox::show",
     [("object:state-changed:showing", "alert", "Heads up", None),
      ("window:activate", "alert", "Heads up", "Heads up"),
      ("focus:", "push button", "OK", None)],
     readable("Message box text", "label")),
]


def run_row(app, log, sentinel, row):
    keysym, _, expected, check = row
    log.mark()
    key(keysym)
    if keysym != "F11":
        key("F12")
        log.wait(NAME, source_name=f"Sentinel {sentinel}")
    for etype, role, name, data in expected:
        log.wait(etype, source_role=role, source_name=name, **({} if data is None else {"data": data}))
    if not expected:
        stray = [e for e in log.since_mark()
                 if not (e.type == NAME and (e.source_name or "").startswith("Sentinel"))]
        if stray:
            raise A11yError("expected nothing, got:\n  " + "\n  ".join(map(repr, stray)))
    if check:
        check(app)


def main():
    log = EventLog()
    failures = 0
    with Program() as program:
        app = find_app(APP)
        focus_window(MAIN)
        log.wait("focus:", source_name="Your guess")
        sentinel = 0
        for row in ROWS:
            sentinel += row[0] != "F11"
            try:
                run_row(app, log, sentinel, row)
                program.check_alive()
                print(f"ok {row[0]}: {row[1]}")
            except A11yError as e:
                failures += 1
                print(f"FAIL {row[0]}: {row[1]}\n{e}", file=sys.stderr)
        if failures:
            print(f"tree:\n{dump(app)}", file=sys.stderr)
    log.close()
    print(f"{len(ROWS) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
