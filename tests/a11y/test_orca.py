#!/usr/bin/env python3
"""The game played from the keyboard under the real screen reader: Orca, speaking through
speech-dispatcher and espeak-ng, with what it says taken from its own log. Three rounds: lax
(a hit, a repeated hit, a miss, a repeated miss, a wrong word, Tab through every stop, then a
new word from the menu while a Go button has the focus), Milky Way (a phrase with a blank, won
by the whole phrase; the dialog left with Escape; a letter between rounds) and armada (lost by
eight misses; a new word from the dialog's New Word). The pane's browser runs and shows a page
with links served on loopback (adsite.py), as a player's does.
Keys sent in a burst may leave Orca to skip the focus changes between them, as it does when a
person types fast: such steps expect only what the last key brings.

Each step sends real X key events and waits, a bounded time, until Orca has said the expected
sentences in order; then, once Orca is quiet, every sentence the step expects to hear once
must have been said exactly once.
Run: run-under-bus.sh game_driver -- test_orca.py   (the test names the words itself)
"""

import os
import sys
import tempfile
import time

from adsite import LINKS, AdSite
from atspi_support import (A11yError, Program, find, find_all, find_app, focus_window, key, text,
                           type_text, wait_for)
from orca_support import Orca, OrcaError, SpeechDispatcher

APP = "qex-hangman"
MAIN = "QEX Hangman"
# Entries of the built-in list, laid in this order: lax, Milky Way, armada.
WORDS = ["766", "3500", "1761"]
# Whether the game was built with its ad pane (CMake says so); without it no page is shown.
PANE_BUILT = os.environ.get("QEX_AD_PANE", "1") == "1"
# The Tabs from the pane's first stop out of it: one per link of the page, or the empty pane.
PANE_STOPS = len(LINKS) if PANE_BUILT else 1
STEP_TIMEOUT = 15.0

NO_WORD = "No word in play: F10 opens the Game menu, Get New Word starts one."


def play(letter):
    """A letter typed into the letter box moves the focus to Go, which names it; then, as a
    listener would, Enter once that is heard."""
    name = "space" if letter == " " else letter
    return [("type", letter), ("hear", f"Play letter {name} push button."), ("play", "Return")]


def step(what, send, said, once=None):
    """Keys to send; what Orca must say, in this order (other speech may come between);
    which of it must be said exactly once (by default the last sentence: what the game
    announced or the dialog read)."""
    return dict(what=what, send=send, said=list(said),
                once=list(said[-1:] if once is None else once))


def tab(*said):
    return step(f"Tab: {said[0]}", [("key", "Tab")], said, once=said)


LOSING = list("bcefghi")

STEPS = [
    step("a hit", play("l"),
         ["Guess a letter text.", "l: 1 found."]),
    step("a repeated hit", play("l"),
         ["Guess a letter text.", "l: already found, 8 misses left."]),
    step("a miss", play("q"),
         ["Guess a letter text.", "q: not in the word, 7 misses left."]),
    step("a repeated miss", play("Q"),
         ["Guess a letter text.", "Q: already tried, 7 misses left."]),
    step("Tab to the word box", [("key", "Tab")], ["Guess word text."]),
    step("a wrong word", [("type", "lux"), ("key", "Return")], ["lux: wrong word, 6 misses left."]),
    tab("Advertisement.", "Page shown." if PANE_BUILT else "No page."),
    # Tab went on into the page's first link; the next ones lead on and out of the page.
    step("Tab through the page's links and out of it", [("key", "Tab")] * PANE_STOPS,
         ["Missed Letters panel.", "q; 6 misses left."]),
    tab("Guess Word panel.", "Holds lux."),
    tab("Play word lux push button."),
    tab("Current Word panel.", "l, blank, blank; 3 letters."),
    tab("Guess a Letter panel.", "Empty."),
    tab("Play letter push button."),
    tab("Score panel.", "Score: 0."),
    tab("Definition panel.", "   Loose; not strict."),
    step("Shift+Tab twice: back to Go", [("key", "shift+Tab"), ("key", "shift+Tab")],
         ["Play letter push button."], once=[]),
    step("F10 opens the Game menu on its first item", [("key", "F10")], ["Get New Word."]),
    step("a new word from the menu while Go has the focus", [("key", "Return")],
         ["Play letter push button.", "New word, 2 words, 5 and 3 letters: The galaxy."],
         once=["Play letter push button.", "New word, 2 words, 5 and 3 letters: The galaxy."]),
    step("Tab on to the letter box", [("key", "Tab")] * 3,
         ["Guess a letter text."], once=[]),
    step("a letter of the phrase", play("y"), ["Guess a letter text.", "y: 2 found."]),
    step("the blank of the phrase is shown already", play(" "),
         ["Guess a letter text.", "space: already found, 8 misses left."]),
    # In stages, each heard before the next: keys sent in one burst while the page takes its
    # focus reach the program only after Orca answers for each, and Qt drops those it waits too
    # long for.
    step("Tab on through the page to the phrase on its panel",
         [("key", "Tab"), ("key", "Tab"), ("hear", "Advertisement."),
          *[("key", "Tab")] * PANE_STOPS, ("hear", "Missed Letters panel."), *[("key", "Tab")] * 3],
         ["Current Word panel.", "blank, blank, blank, blank, y, space, blank, blank, y; "
                                 "2 words, 5 and 3 letters."], once=[]),
    step("Shift+Tab back through the page to the word box",
         [*[("key", "shift+Tab")] * 3, ("hear", "Missed Letters panel."), ("key", "shift+Tab"),
          ("hear", "Advertisement."), *[("key", "shift+Tab")] * PANE_STOPS],
         ["Guess word text."], once=[]),
    step("a win by the whole phrase: its dialog", [("key", "ctrl+a"), ("type", "milky way"), ("key", "Return")],
         ["You Win! dialog Correct! You have completed this word: Milky Way. "
          "This brings your wins in a row to: 1.", "New Word push button."],
         once=["You Win! dialog Correct! You have completed this word: Milky Way. "
               "This brings your wins in a row to: 1."]),
    step("Escape: the round is over, and how to go on", [("key", "Escape")],
         ["Guess word text.", "Round over. " + NO_WORD]),
    step("Shift+Tab to the letter box", [("key", "shift+Tab")], ["Guess a letter text."]),
    step("a letter between rounds", play("q"), [NO_WORD]),
    step("F10, Enter: a new word", [("key", "F10"), ("hear", "Get New Word."), ("key", "Return")],
         ["Get New Word.", "Play letter push button.", "New word, 6 letters: A fleet of warships."]),
    step("Tab on to the letter box", [("key", "Tab")] * 3,
         ["Guess a letter text."], once=[]),
    *[step(f"miss {i + 1}", play(letter),
           ["Guess a letter text.",
            f"{letter}: not in the word, {7 - i} {'miss' if i == 6 else 'misses'} left."])
      for i, letter in enumerate(LOSING)],
    step("the eighth miss: a loss, its dialog", play("j"),
         ["Oops! dialog Hung. The correct word was: armada. Your final score is: 1.",
          "New Word push button."],
         once=["Oops! dialog Hung. The correct word was: armada. Your final score is: 1."]),
    step("New Word on the dialog: a new word", [("key", "Return")],
         ["Guess a letter text.", "New word, 6 letters: A fleet of warships."]),
]


class LetterBox:
    """The letter box as the bus shows it: Go, pressed, empties it, or first opens a result
    dialog if the play ends the round."""

    def __init__(self):
        self.app = find_app(APP)
        self.box = find(self.app, name="Guess a letter", role="text")

    def played(self):
        return not text(self.box) or bool(find_all(self.app, role="dialog"))


def press_go(letter_box):
    """Enter on Go. Under load Qt 6.4 can lose a key while a screen reader listens to the
    keyboard (its key events to the bus time out): if the box still holds the letter after a
    while, the key never reached the program, and it is pressed again, as a player would."""
    for attempt in range(3):
        key("Return")
        try:
            wait_for(letter_box.played, timeout=4, what="the play")
            return
        except A11yError:
            print(f"    (Enter did not reach the program; pressed again, {attempt + 1})")
    raise OrcaError("Enter on Go never reached the program")


def send(orca, letter_box, actions):
    for kind, value in actions:
        if kind == "type":
            type_text(value)
        elif kind == "hear":
            orca.wait_for_speech(lambda spoken: value in spoken, STEP_TIMEOUT, repr(value))
        elif kind == "play":
            press_go(letter_box)
        else:
            key(value)


def in_order(expected):
    """A test on what was said: the expected sentences appear in this order."""
    def check(spoken):
        i = 0
        for sentence in spoken:
            if i < len(expected) and sentence == expected[i]:
                i += 1
        return i == len(expected)
    return check


def run_step(orca, letter_box, row):
    orca.mark()
    send(orca, letter_box, row["send"])
    orca.wait_for_speech(in_order(row["said"]), STEP_TIMEOUT, f"{row['said']!r}")
    orca.settle(quiet=0.5)
    spoken = orca.since_mark()
    twice = [s for s in row["once"] if spoken.count(s) != 1]
    if twice:
        raise OrcaError(f"said {[(s, spoken.count(s)) for s in twice]} times, not once; "
                        f"Orca said: {spoken!r}")
    return spoken


def main():
    scratch = tempfile.mkdtemp(prefix="orca-", dir=os.environ["XDG_RUNTIME_DIR"])
    keep = os.environ.get("ORCA_LOG")
    log_path = keep or os.path.join(scratch, "orca.log")
    speechd = SpeechDispatcher(scratch)
    orca = Orca(log_path)
    transcript, failed = [], None
    started = time.monotonic()
    try:
        speechd.start()
        orca.start()
        orca.wait_for_speech(lambda s: "Screen reader on." in s, 60, "Orca to start")
        with AdSite() as site, Program(extra_args=[f"--ad-page={site.url}", *WORDS]) as program:
            orca.mark()
            focus_window(MAIN)
            letter_box = LetterBox()
            pane = find(letter_box.app, name="Advertisement")
            if PANE_BUILT:
                wait_for(site.reloaded, 60, "the pane to load its page")
                wait_for(lambda: pane.description == "Page shown", 30, "the page shown in the pane")
            start = orca.wait_for_speech(
                in_order(["Guess a letter text.", "New word, 3 letters: Loose; not strict."]),
                STEP_TIMEOUT, "the first word")
            orca.settle(quiet=0.5)
            transcript.append(("the start", orca.since_mark() or start))
            for number, row in enumerate(STEPS, 1):
                try:
                    transcript.append((row["what"], run_step(orca, letter_box, row)))
                except (OrcaError, A11yError) as e:
                    failed = (number, row["what"], e)
                    break
                program.check_alive()
                print(f"ok {number:2} {row['what']}")
    except (OrcaError, A11yError) as e:
        failed = (0, "the start", e)
    finally:
        orca.stop()
        speechd.stop()
    print("---- Orca's transcript: each step and what was spoken (SPEECH OUTPUT)")
    for what, spoken in transcript:
        print(f"{what}:")
        for sentence in spoken:
            print(f"    '{sentence}'")
    print(f"---- espeak-ng wrote {speechd.spoken_bytes()} bytes of speech to the sink; "
          f"{time.monotonic() - started:.1f} s")
    if not failed and speechd.spoken_bytes() == 0:
        failed = (len(STEPS), "speech", OrcaError("espeak-ng wrote no audio: nothing was spoken"))
    if failed:
        number, what, error = failed
        print(f"FAIL step {number}: {what}\n{error}", file=sys.stderr)
        print(f"{max(number - 1, 0)} passed, 1 failed")
        return 1
    print(f"{len(STEPS)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
