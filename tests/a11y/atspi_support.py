"""Reading a program the way a Linux screen reader does: over the AT-SPI bus, with pyatspi.

Runs under run-under-bus.sh, which provides DISPLAY, the buses and A11Y_PROGRAM (the program
and its arguments, as JSON). Everything here runs on the main thread: libatspi is not
thread-safe, so events are pumped from the default GLib context while waiting, never from a
second thread.
"""

import json
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

DEFAULT_TIMEOUT = 10.0

# Everything a screen reader listens to that the game may send. A type that this AT-SPI
# version does not know is simply never delivered.
EVENT_TYPES = (
    "object:state-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
    "object:property-change:accessible-role",
    "object:text-changed",
    "object:text-caret-moved",
    "object:children-changed",
    "object:announcement",
    "window:activate",
    "window:deactivate",
    "window:create",
    "window:destroy",
    "focus:",
)


class A11yError(AssertionError):
    pass


def pump(seconds=0.0):
    """Dispatches pending bus messages, for up to `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(predicate, timeout=DEFAULT_TIMEOUT, what="condition"):
    """Pumps events until predicate() returns something true; returns it, or raises."""
    end = time.monotonic() + timeout
    while True:
        pump()
        try:
            result = predicate()
        except GLib.Error:
            # An object that vanished between the listing and the query; look again.
            result = None
        if result:
            return result
        if time.monotonic() >= end:
            raise A11yError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


# ---- reading the tree ---------------------------------------------------------------------

def role_name(acc):
    return acc.getRoleName()


def _role_matches(acc, role):
    if role is None:
        return True
    if isinstance(role, str):
        return acc.getRoleName() == role
    return acc.getRole() == role


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def states(acc):
    """Names of the states set on acc, e.g. {'focused', 'showing'}."""
    state_set = acc.getState()
    return {pyatspi.stateToString(s) for s in state_set.getStates()}


def text(acc):
    """The whole text of acc through the Text interface, or None if it has none."""
    try:
        t = acc.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, -1)


def describe(acc):
    return {
        "name": acc.name,
        "description": acc.description,
        "role": acc.getRoleName(),
        "text": text(acc),
        "states": sorted(states(acc)),
    }


def walk(acc, depth=0, max_depth=30):
    yield acc, depth
    if depth >= max_depth:
        return
    for child in children(acc):
        if child is not None:
            yield from walk(child, depth + 1, max_depth)


def dump(acc):
    """The tree below acc as indented text, for failure messages."""
    lines = []
    for node, depth in walk(acc):
        t = text(node)
        extra = f" text={t!r}" if t not in (None, "", node.name) else ""
        lines.append(f"{'  ' * depth}[{node.getRoleName()}] {node.name!r}{extra}")
    return "\n".join(lines)


def find_all(root, name=None, role=None, predicate=None):
    """Descendants of root (root included) matching every criterion given."""
    found = []
    for node, _ in walk(root):
        if name is not None and node.name != name:
            continue
        if not _role_matches(node, role):
            continue
        if predicate is not None and not predicate(node):
            continue
        found.append(node)
    return found


def find(root, name=None, role=None, predicate=None, timeout=DEFAULT_TIMEOUT):
    """The first matching descendant, waiting while the tree fills in."""
    what = f"a descendant named {name!r} with role {role!r}"
    try:
        return wait_for(lambda: next(iter(find_all(root, name, role, predicate)), None),
                        timeout, what)
    except A11yError as e:
        raise A11yError(f"{e}; the tree is:\n{dump(root)}") from None


def find_focused(root, timeout=DEFAULT_TIMEOUT):
    return find(root, predicate=lambda n: "focused" in states(n), timeout=timeout)


def find_app(name, timeout=DEFAULT_TIMEOUT):
    """The application registered on the desktop under name (Qt: the applicationName)."""
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(look, timeout, f"application {name!r} on the AT-SPI desktop")


# ---- events -------------------------------------------------------------------------------

class Event:
    """What arrived, read at once: the source may be gone by the time a test looks."""

    def __init__(self, raw):
        self.type = str(raw.type)
        self.source = raw.source
        self.detail1 = raw.detail1
        self.detail2 = raw.detail2
        data = raw.any_data
        self.data = data if isinstance(data, (str, int, float, bool)) or data is None else None
        self.data_object = data if self.data is None else None
        try:
            self.source_name = raw.source.name
            self.source_role = raw.source.getRoleName()
        except Exception:  # noqa: BLE001 - the object may be gone already
            self.source_name = self.source_role = None

    def __repr__(self):
        return (f"<{self.type} from [{self.source_role}] {self.source_name!r}"
                f" d1={self.detail1} d2={self.detail2} data={self.data!r}>")


class EventLog:
    """Collects AT-SPI events; register before starting the program."""

    def __init__(self, types=EVENT_TYPES):
        self.types = tuple(types)
        self.events = []
        self._mark = 0
        pyatspi.Registry.registerEventListener(self._on_event, *self.types)

    def _on_event(self, raw):
        self.events.append(Event(raw))

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._on_event, *self.types)

    def mark(self):
        """Later searches see only events that arrive after this call."""
        pump()
        self._mark = len(self.events)

    def since_mark(self):
        return self.events[self._mark:]

    def matching(self, type_prefix, source_name=None, source_role=None, data=None,
                 detail1=None, predicate=None):
        def ok(e):
            return (e.type.startswith(type_prefix)
                    and (source_name is None or e.source_name == source_name)
                    and (source_role is None or e.source_role == source_role)
                    and (data is None or e.data == data)
                    and (detail1 is None or e.detail1 == detail1)
                    and (predicate is None or predicate(e)))
        return [e for e in self.since_mark() if ok(e)]

    def wait(self, type_prefix, timeout=DEFAULT_TIMEOUT, **criteria):
        """The first event since the mark that matches; raises with what did arrive."""
        try:
            return wait_for(lambda: next(iter(self.matching(type_prefix, **criteria)), None),
                            timeout, f"event {type_prefix} {criteria}")
        except A11yError as e:
            got = "\n  ".join(map(repr, self.since_mark())) or "(none)"
            raise A11yError(f"{e}; events since the mark:\n  {got}") from None

    def settle(self, quiet=0.3, timeout=DEFAULT_TIMEOUT):
        """Waits until no event has arrived for `quiet` seconds."""
        end = time.monotonic() + timeout
        count, last_change = -1, time.monotonic()
        while time.monotonic() < end:
            pump(0.05)
            if len(self.events) != count:
                count, last_change = len(self.events), time.monotonic()
            elif time.monotonic() - last_change >= quiet:
                return
        raise A11yError("events kept coming")


# ---- the program and the keyboard -------------------------------------------------------

def program_argv():
    try:
        return json.loads(os.environ["A11Y_PROGRAM"])
    except KeyError:
        sys.exit("A11Y_PROGRAM is not set: run this under run-under-bus.sh")


class Program:
    """The program under test, started from A11Y_PROGRAM; use as a context manager."""

    def __init__(self, extra_args=()):
        self.argv = program_argv() + list(extra_args)
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def check_alive(self):
        code = self.process.poll()
        if code is not None:
            raise A11yError(f"{self.argv[0]} exited with {code}")


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)
    if result.returncode != 0:
        raise A11yError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def x_window(title, timeout=DEFAULT_TIMEOUT):
    """The X window id of the mapped top-level window whose title is exactly `title`."""
    def look():
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                 f"^{title}$"], capture_output=True, text=True, timeout=20)
        ids = result.stdout.split()
        return ids[-1] if ids else None
    return wait_for(look, timeout, f"X window titled {title!r}")


def focus_window(title, timeout=DEFAULT_TIMEOUT):
    """Gives the window the X input focus. With no window manager nobody else does, and
    Qt treats a window as active only when the focus is on it."""
    window = x_window(title, timeout)
    xdotool("windowfocus", "--sync", window)
    wait_for(lambda: x_focus() == window, timeout, f"X focus on {title!r}")
    return window


def x_focus():
    """The X window holding the input focus, or None while it follows the pointer."""
    result = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                            timeout=20)
    return result.stdout.strip() if result.returncode == 0 else None


def key(*keysyms):
    """Presses keys (X keysym names, e.g. 'Return', 'ctrl+a', 'F2') into the focused window,
    through XTEST as a real keyboard would."""
    xdotool("key", "--clearmodifiers", *keysyms)


def type_text(s):
    xdotool("type", "--clearmodifiers", "--delay", "15", s)
