#!/usr/bin/env python3
"""The game played from the keyboard alone and read over the bus: the announcements as the
status line shows them, the dialogs as they open, the focus, and what each control reads after
every step, also those that do not have the focus, and the tree a reader walks (no decoration,
no empty cell). What Orca itself speaks is tested in test_orca.py. Three rounds: lax won letter by letter, Milky Way won by
typing the phrase, armada lost by eight misses; then the program is left from its menu.
The pane's browser runs and shows a page with links served on loopback (adsite.py), as a
player's does.
Run: run-under-bus.sh game_driver -- test_game.py   (the test names the words itself)
"""

import os
import re
import sys

from adsite import AdSite
from atspi_support import (A11yError, EventLog, Program, children, dump, find, find_all,
                           find_app, find_focused, focus_window, key, text, type_text,
                           walk, wait_for)

APP = "qex-hangman"
MAIN = "QEX Hangman"
# Entries of the built-in list, laid in this order: lax, Milky Way, armada.
WORDS = ["766", "3500", "1761"]
# Whether the game was built with its ad pane (CMake says so); without it no page is shown.
PANE_BUILT = os.environ.get("QEX_AD_PANE", "1") == "1"
SHOWN = "object:state-changed:showing"
DIALOGS = ("You Win!", "Oops!")

BLANKS6 = ", ".join(["blank"] * 6) + "; 6 letters"


def play(letter):
    """What playing one letter sends: the letter, which moves the focus to Go, then Enter."""
    return [("type", letter), ("key", "Return")]


def go(letter):
    """The letter button. It names the letter it would play, but the name is read when the
    event arrives here, by which time Enter may have played it: focus names are compared
    without what follows "Play letter" (test_orca.py hears the whole name)."""
    return "Play letter"


def step(what, send, focus=(), said=(), dialog=None, closed=None, restored=None, read=None,
         exits=False):
    """One row: keys to send; the focus: events expected, in order; the sentences expected on
    the status line, in order; a dialog expected to open, as (title, description), or to close;
    what the controls read afterwards. focus or said None: not checked (the start, the exit).
    restored: the control that had the focus when the dialog opened. As a dialog closes, Qt may
    give it the focus back for a moment, if the window manager reactivates the window before
    the game moves the focus on: a race between two processes, so either order passes."""
    return dict(what=what, send=send, focus=focus if focus is None else list(focus),
                said=said if said is None else list(said), dialog=dialog, closed=closed,
                restored=restored, read=read or {}, exits=exits)


def misses(letters_before, letter, left):
    missed = ", ".join(letters_before + [letter])
    left_words = {1: "1 miss left"}.get(left, f"{left} misses left")
    return step(f"{letter}: a miss", play(letter), focus=[go(letter), "Guess a letter"],
                said=[f"{letter}: not in the word, {left_words}"],
                read={"missed": f"{missed}; {left_words}", "pattern": BLANKS6})


LOSING = list("bcefghi")

NO_WORD = "No word in play: F10 opens the Game menu, Get New Word starts one"

STEPS = [
    step("the start", [], focus=["Guess a letter"], said=None,
         read={"pattern": "blank, blank, blank; 3 letters", "definition": "   Loose; not strict",
               "missed": "None; 8 misses left", "score": "Score: 0",
               "status": "New word, 3 letters: Loose; not strict"}),
    step("q typed moves the focus to Go", [("type", "q")], focus=[go("q")],
         read={"typed": "q", "missed": "None; 8 misses left"}),
    step("Enter plays it: a miss", [("key", "Return")], focus=["Guess a letter"],
         said=["q: not in the word, 7 misses left"],
         read={"typed": "", "missed": "q; 7 misses left",
               "pattern": "blank, blank, blank; 3 letters"}),
    step("Q, the same miss in the other case, costs nothing", play("Q"),
         focus=[go("Q"), "Guess a letter"], said=["Q: already tried, 7 misses left"],
         read={"missed": "q; 7 misses left", "status": "Q: already tried, 7 misses left"}),
    step("Q again is heard again", play("Q"), focus=[go("Q"), "Guess a letter"],
         said=["Q: already tried, 7 misses left"], read={"missed": "q; 7 misses left"}),
    step("a is found", play("a"), focus=[go("a"), "Guess a letter"], said=["a: 1 found"],
         read={"pattern": "blank, a, blank; 3 letters", "missed": "q; 7 misses left"}),
    step("l is found", play("l"), focus=[go("l"), "Guess a letter"], said=["l: 1 found"],
         read={"pattern": "l, a, blank; 3 letters"}),
    step("a again: already found", play("a"), focus=[go("a"), "Guess a letter"],
         said=["a: already found, 7 misses left"]),
    # The dialog reads the end of the round: the last play's sentence is dropped for it.
    step("x wins: the win dialog opens on New Word", play("x"),
         focus=[go("x"), "New Word"], said=[],
         dialog=("You Win!", "Correct! You have completed this word: lax. "
                             "This brings your wins in a row to: 1."),
         read={"pattern": "No word in play", "missed": "q; no word in play",
               "score": "Score: 1"}),
    step("Enter on New Word lays the phrase", [("key", "Return")], closed="You Win!",
         restored=go("x"), focus=["Guess a letter"],
         said=["New word, 2 words, 5 and 3 letters: The galaxy"],
         read={"pattern": "blank, blank, blank, blank, blank, space, blank, blank, blank; "
                          "2 words, 5 and 3 letters",
               "definition": "   The galaxy", "missed": "None; 8 misses left",
               "score": "Score: 1"}),
    step("y is found twice", play("y"), focus=[go("y"), "Guess a letter"],
         said=["y: 2 found"],
         read={"pattern": "blank, blank, blank, blank, y, space, blank, blank, y; "
                          "2 words, 5 and 3 letters"}),
    step("Tab goes to the word box", [("key", "Tab")], focus=["Guess word"]),
    step("a wrong phrase costs a miss", [("type", "milky wax"), ("key", "Return")],
         said=["milky wax: wrong word, 7 misses left"],
         read={"missed": "None; 7 misses left", "typed word": "milky wax"}),
    step("the right phrase wins", [("key", "ctrl+a"), ("type", "Milky Way"), ("key", "Return")],
         focus=["New Word"], said=[],
         dialog=("You Win!", "Correct! You have completed this word: Milky Way. "
                             "This brings your wins in a row to: 2."),
         read={"pattern": "No word in play", "missed": "None; no word in play",
               "score": "Score: 2", "typed word": ""}),
    step("Escape leaves the dialog and lays no word", [("key", "Escape")], closed="You Win!",
         restored="Guess word", focus=["Guess word"], said=["Round over. " + NO_WORD],
         read={"pattern": "No word in play", "missed": "None; no word in play",
               "score": "Score: 2", "status": "Round over. " + NO_WORD}),
    step("a word between rounds says how to start one", [("type", "zz"), ("key", "Return")],
         said=[NO_WORD], read={"pattern": "No word in play", "score": "Score: 2", "status": NO_WORD}),
    step("F10 opens the Game menu on Get New Word", [("key", "F10")],
         focus=["Game", "Get New Word"]),
    step("Enter chooses it", [("key", "Return")], focus=["Guess word"],
         said=["New word, 6 letters: A fleet of warships"],
         read={"pattern": BLANKS6, "definition": "   A fleet of warships",
               "missed": "None; 8 misses left", "score": "Score: 2"}),
    step("Shift+Tab goes back to the letter box", [("key", "shift+Tab")],
         focus=["Guess a letter"]),
    *[misses(LOSING[:i], letter, 7 - i) for i, letter in enumerate(LOSING)],
    step("j, the eighth miss, loses: the lose dialog opens on New Word", play("j"),
         focus=[go("j"), "New Word"], said=[],
         dialog=("Oops!", "Hung. The correct word was: armada. Your final score is: 2."),
         read={"pattern": "No word in play",
               "missed": "b, c, e, f, g, h, i, j; no word in play"}),
    step("Tab moves to the next button", [("key", "Tab")], focus=["View high scores"]),
    step("Escape leaves it: the streak is over", [("key", "Escape")], closed="Oops!",
         restored=go("j"), focus=["Guess a letter"], said=["Round over. " + NO_WORD],
         read={"score": "Score: 0", "pattern": "No word in play",
               "missed": "b, c, e, f, g, h, i, j; no word in play"}),
    step("F10 opens the Game menu", [("key", "F10")], focus=["Game", "Get New Word"]),
    step("Down to Exit", [("key", "Down")] * 3,
         focus=["View Your Ranking", "View High Scores Online", "Exit"]),
    step("Enter on Exit ends the program", [("key", "Return")], focus=None, exits=True),
]


class GameLog(EventLog):
    """Also reads a dialog's description as it opens: by the end it is gone."""

    def _on_event(self, raw):
        super()._on_event(raw)
        event = self.events[-1]
        event.description = None
        if event.type.startswith("window:activate") and event.source_role == "dialog":
            try:
                event.description = raw.source.description
            except Exception:  # noqa: BLE001 - closed already
                pass


class Board:
    """The controls a listener reads, found once: they live as long as the window."""

    def __init__(self, app):
        self.app = app
        self.window = find(app, name=MAIN, role="frame")
        self.client = find(self.window, role="filler", predicate=lambda n: n.name == "")
        # Panels by name alone: whether they read as fillers or panes is not what this tests.
        self.panel = find(self.client, name="Current Word")
        footer = find(self.client, name="Definition")
        self.definition = find(footer, role="label")
        self.missed = find(self.client, name="Missed letters", role="text")
        score_panel = find(self.client, name="Score")
        self.score = find(score_panel, role="label", predicate=lambda n: n.name.startswith("Score: "))
        status_bar = find(self.client, name="Status", role="status bar")
        self.status = find(status_bar, role="notification")
        self.letter_box = find(self.client, name="Guess a letter", role="text")
        self.word_box = find(self.client, name="Guess word", role="text")
        self.pane = find(self.client, name="Advertisement")

    def read(self, what):
        return {
            "pattern": lambda: self.panel.description,
            "definition": lambda: self.definition.name,
            "missed": lambda: self.missed.description,
            "score": lambda: self.score.name,
            "status": lambda: self.status.name,
            "typed": lambda: text(self.letter_box),
            "typed word": lambda: text(self.word_box),
        }[what]()

    def check_tree(self):
        """No strip of the figure, no underline, no empty cell: nothing unnamed or bare, and
        the word's panel holds exactly the letters its pattern names."""
        for node, _ in walk(self.client):
            # What the browser shows of its page below the pane is the page's, not the game's.
            if node == self.client or self.pane in ancestors(node):
                continue
            if not node.name.strip() or node.getRoleName() == "frame":
                raise A11yError(f"decoration in the tree: [{node.getRoleName()}] {node.name!r}\n"
                                f"{dump(self.client)}")
        cells = [c.name for c in children(self.panel)]
        pattern = self.panel.description
        letters = [] if ";" not in pattern else [
            c for c in pattern.split("; ")[0].split(", ") if c not in ("blank", "space")]
        if cells != letters:
            raise A11yError(f"the word's panel holds cells {cells}, its pattern {pattern!r}")


def ancestors(node):
    found = []
    while (node := node.parent) is not None:
        found.append(node)
    return found


def is_status(board, event):
    """The status line shown: what a screen reader speaks as an announcement."""
    return event.type.startswith(SHOWN) and event.detail1 == 1 and event.source == board.status


def announcements(board, events):
    """The sentences the status line was shown with, in order, each showing one."""
    return [e.source_name for e in events if is_status(board, e)]


def focus_names(events):
    """The controls the focus went to. The focus told twice in a row on one control is one
    move, as a screen reader takes it: the window repeats it as a menu closes."""
    names = []
    for e in events:
        if e.type == "focus:":
            name = re.sub(r"^(Play (letter|word)) .*", r"\1", e.source_name or "")
            if not names or names[-1] != name:
                names.append(name)
    return names


def run_step(program, board, log, row):
    for kind, arg in row["send"]:
        (type_text if kind == "type" else key)(arg)
    if row["exits"]:
        try:
            code = program.process.wait(10)
        except Exception:  # noqa: BLE001 - still running
            raise A11yError("the program is still running 10 s after Exit") from None
        if code != 0:
            raise A11yError(f"the program exited with {code}")
        return
    if row["dialog"]:
        title, description = row["dialog"]
        opened = log.wait("window:activate", source_role="dialog", source_name=title)
        if opened.description != description:
            raise A11yError(f"{title!r} opened with description {opened.description!r}, "
                            f"not {description!r}")
    if row["closed"]:
        log.wait("window:deactivate", data=row["closed"])
    expected_focus, expected_said = row["focus"], row["said"]
    allowed_focus = [] if expected_focus is None else [expected_focus]
    if row["restored"] and expected_focus is not None:
        allowed_focus.append([row["restored"]] + expected_focus)
    wait_for(lambda: (not expected_focus
                      or focus_names(log.since_mark())[-1:] == expected_focus[-1:])
             and (expected_said is None
                  or len(announcements(board, log.since_mark())) >= len(expected_said)),
             what=f"focus {expected_focus} and announcements {expected_said}")
    log.settle()
    events = log.since_mark()
    if expected_focus is not None and focus_names(events) not in allowed_focus:
        raise A11yError(f"focus went to {focus_names(events)}, not {expected_focus}")
    if expected_said is not None and announcements(board, events) != expected_said:
        raise A11yError(f"the status line said {announcements(board, events)}, "
                        f"not {expected_said}")
    if row["dialog"]:
        title = row["dialog"][0]
        dialog = find(board.app, name=title, role="dialog")
        button = find_focused(dialog)
        if (button.getRoleName(), button.name) != ("push button", "New Word"):
            raise A11yError(f"the dialog's focus is on [{button.getRoleName()}] {button.name!r}")
        names = {b.name for b in find_all(dialog, role="push button")}
        if names != {"New Word", "Submit your score", "Close", "View high scores"}:
            raise A11yError(f"the dialog's buttons are {sorted(names)}")
        # Its separator line is decoration: everything a reader meets there has a name.
        for node, _ in walk(dialog):
            if node != dialog and (not node.name.strip() or node.getRoleName() == "frame"):
                raise A11yError(f"decoration in the dialog: [{node.getRoleName()}] {node.name!r}\n"
                                f"{dump(dialog)}")
    if row["closed"]:
        wait_for(lambda: not find_all(board.app, role="dialog"), what="the dialog to go")
    for what, expected in row["read"].items():
        try:
            wait_for(lambda: board.read(what) == expected, timeout=5, what=what)
        except A11yError:
            raise A11yError(f"{what} reads {board.read(what)!r}, not {expected!r}") from None
    board.check_tree()
    program.check_alive()


def transcript(board, log, marks):
    """The announcements and the dialogs' events, in order, each with its step's number."""
    lines, open_dialog = [], None
    for index, e in enumerate(log.events):
        number = sum(1 for m in marks if m <= index) - 1
        line = None
        if board is not None and is_status(board, e) and e.source_name:
            line = f"said     {e.source_name}"
        elif e.type.startswith("window:activate") and e.source_role == "dialog":
            open_dialog = e.source_name
            line = f"dialog   {e.source_name!r} opens: {e.description}"
        elif e.type.startswith("window:deactivate") and e.data in DIALOGS:
            open_dialog = None
            line = f"dialog   {e.data!r} closes"
        elif e.type == "focus:" and open_dialog:
            line = f"  focus  [{e.source_role}] {e.source_name}"
        if line:
            lines.append(f"[{max(number, 0):2}] {line}")
    return "\n".join(lines)


def readings(board):
    """What a reader finds on each named control of the main window."""
    lines = []
    for node, depth in walk(board.client):
        if node == board.client:
            continue
        t = text(node)
        extra = f"; text {t!r}" if t not in (None, "", node.name) else ""
        desc = f"; description {node.description!r}" if node.description else ""
        lines.append(f"{'  ' * depth}[{node.getRoleName()}] {node.name!r}{desc}{extra}")
    return "\n".join(lines)


def main():
    log = GameLog()
    board, marks, failed, final_reading = None, [], None, ""
    with AdSite() as site, Program(extra_args=[f"--ad-page={site.url}", *WORDS]) as program:
        try:
            app = find_app(APP)
            focus_window(MAIN)
            board = Board(app)
            if PANE_BUILT:
                wait_for(site.reloaded, timeout=60, what="the pane to load its page")
                wait_for(lambda: board.pane.description == "Page shown", timeout=30,
                         what="the page shown in the pane")
        except A11yError as e:
            print(f"FAIL the start: {e}", file=sys.stderr)
            return 1
        for number, row in enumerate(STEPS):
            if number:
                log.mark()
            marks.append(log._mark)
            if row["exits"]:
                final_reading = readings(board)
            try:
                run_step(program, board, log, row)
            except A11yError as e:
                failed = (number, row["what"], e)
                break
            print(f"ok {number:2} {row['what']}")
    log.close()
    print("---- transcript: announcements and dialogs, by step")
    print(transcript(board, log, marks))
    if final_reading:
        print("---- what a reader finds at the end")
        print(final_reading)
    if failed:
        number, what, error = failed
        print(f"FAIL step {number}: {what}\n{error}", file=sys.stderr)
        try:
            print(f"tree:\n{dump(board.app)}", file=sys.stderr)
        except Exception:  # noqa: BLE001 - the program may be gone
            pass
        print(f"{number} passed, 1 failed")
        return 1
    print(f"{len(STEPS)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
