#!/usr/bin/env python3
"""Writes the hand-made seed inputs of fuzz/corpus-seed/ in the harness's input format.

The format (fuzz_mainwindow.cpp reads it front to back, zeros after the end):
  3 bytes   r for the first word: 24 bits times 2^-24
  events    op byte (op % 16 picks the kind), then the kind's own bytes
  answers   each result dialog reads up to 4 bytes when it opens (% 7: 0 or 6 New Word,
            1 Submit your score, 2 Close, 3 View high scores, 4 close(), 5 Escape); a new
            word reads its 3 bytes of r at that moment
Run it from anywhere; it rewrites the seeds and the hand-made regressions next to it.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Control selectors: 0 the focused control, then the named ones.
FOCUS, NEXT, GUESS, WRONG, CMD1, CMD2 = 0, 3, 4, 5, 6, 7
# Dialog answers.
NEW_WORD, SUBMIT, CLOSE, HIGH_SCORES, CLOSE_BOX, ESCAPE = 0, 1, 2, 3, 4, 5
MENU = {"menuGetNewWord": 0, "MenuRanking": 1, "menuHighScores": 2, "menuHowToPlay": 3,
        "menuWhatIs": 4, "menuAboutQEXMan": 5, "MenuAbout": 6}
WORDS = {"lax": 766, "off": 928, "airy": 17, "matter of fact": 3453, "Milky Way": 3500}


def r(word):
    index = WORDS[word]
    return ((index - 0.5) / 4877 * (1 << 24)).__round__().to_bytes(3, "big")


def pool(c):
    """A pool byte for a lower-case ASCII letter."""
    return bytes([ord(c) - ord("a")])


def key16(selector, unit):
    return bytes([0, selector]) + struct.pack(">H", unit)


def pool_key(selector, c):
    return bytes([2, selector]) + pool(c)


def enter(selector=FOCUS):
    return bytes([4, selector])


def editing_key(selector, index):
    # 0 Backspace, 1 Delete, 9 Ctrl+A, 10 Ctrl+Z, 12 Ctrl+Y, 13 Ctrl+X, 15 Ctrl+V, 21 Ctrl+M
    return bytes([6, selector, index])


def latin1_text(s):
    assert len(s) < 60
    return bytes([len(s) << 2 | 0]) + s.encode("latin-1")


def utf16_text(s):
    units = s.encode("utf-16-be")
    assert len(units) // 2 < 60
    return bytes([(len(units) // 2) << 2 | 1]) + units


def long_text(pattern_units, repeats16):
    assert 1 <= len(pattern_units) <= 4
    head = (59 + len(pattern_units)) << 2 | 1
    return bytes([head]) + b"".join(struct.pack(">H", u) for u in pattern_units) + bytes([repeats16 - 1])


def paste(selector, text):
    return bytes([7, selector]) + text


def input_method(selector, text, replace_from=0, replace_length=0, preedit=False):
    how = replace_length << 4 | (1 if preedit else 0)
    return bytes([8, selector, how]) + text + struct.pack("b", replace_from)


def drop(selector, x, text):
    return bytes([9, selector, x]) + text


def click(which, x=0, double=False):
    # which: 0 Command1, 1 Command2, 2 txtNextLetter, 3 txtGuessWord
    return bytes([10, which | (4 if double else 0), x])


def menu(name):
    return bytes([11, MENU[name]])


def get_new_word(word):
    return bytes([12]) + r(word)


def letter_of_word(index, play=True, flip=False):
    return bytes([13, (2 if play else 0) | (1 if flip else 0), index])


def guess_word(play, flips=0, suffix=0):
    # play: 0 paste only, 1 Enter in the box, 2 click Command2, 3 Enter on Command2
    # suffix: 0 none, 1 a blank, 2 last letter dropped
    return bytes([14, play | suffix << 2]) + struct.pack(">H", flips)


def tab(back=False):
    return bytes([15, 1 if back else 0])


def letters(word, text):
    return b"".join(letter_of_word(word.lower().index(c)) for c in text)


seeds = {
    # "lax" filled letter by letter, the win dialog closed; then a new word and every web menu.
    "win-by-letters-then-menus":
        r("lax") + letters("lax", "lax") + bytes([CLOSE])
        + get_new_word("off") + menu("MenuRanking") + menu("menuHighScores") + menu("menuHowToPlay")
        + menu("menuWhatIs") + menu("menuAboutQEXMan") + menu("MenuAbout"),
    # Eight misses typed and played with Enter; the lose dialog submits, shows the high scores
    # and takes a new word.
    "loss-by-letters-dialog-buttons":
        r("lax") + b"".join(pool_key(NEXT, c) + enter() for c in "bcdefghi")
        + bytes([SUBMIT, HIGH_SCORES, NEW_WORD]) + r("airy") + letters("airy", "ai"),
    # A streak of wins ended by losses closed without the New Word button: the close box,
    # Escape and Close each leave the score at 0.
    "wins-then-losses-closed":
        r("lax") + guess_word(1) + bytes([CLOSE]) + get_new_word("off")
        + guess_word(1, suffix=1) * 8 + bytes([CLOSE_BOX]) + get_new_word("airy")
        + guess_word(2) + bytes([NEW_WORD]) + r("lax") + guess_word(2) + bytes([NEW_WORD]) + r("off")
        + guess_word(3, suffix=2) * 8 + bytes([ESCAPE]) + get_new_word("lax")
        + guess_word(1) + bytes([CLOSE]) + get_new_word("airy")
        + b"".join(pool_key(NEXT, c) + enter() for c in "bcdefghj") + bytes([SUBMIT, CLOSE])
        + menu("MenuRanking"),
    # Right guesses in mixed case, by Enter, by the button and by Enter on the button.
    "wins-by-word-guess":
        r("off") + guess_word(1, flips=0b101) + bytes([SUBMIT, NEW_WORD]) + r("lax")
        + guess_word(2, flips=0b010) + bytes([NEW_WORD]) + r("Milky Way")
        + guess_word(3, flips=0x1ff) + bytes([CLOSE_BOX]) + menu("MenuRanking"),
    # A wrong guess (a trailing blank) played eight times loses; Escape closes the dialog;
    # typing into the word box between rounds.
    "loss-by-word-guesses":
        r("airy") + pool_key(NEXT, "z") + enter()
        + guess_word(1, suffix=1) * 7 + bytes([ESCAPE])
        + pool_key(GUESS, "q") + pool_key(GUESS, "r") + get_new_word("lax"),
    # A phrase with two blanks: every letter, then the second blank wins it.
    "phrase-with-blanks":
        r("matter of fact") + letters("matter of fact", "matterofc") + letters("matter of fact", " ")
        + bytes([NEW_WORD]) + r("Milky Way") + letters("Milky Way", "milkywa") + bytes([CLOSE]),
    # Pastes: a long text into the word box, an emoji and control characters into the letter
    # box, text into the missed letters; undo, cut and paste keys.
    "pastes-and-editing-keys":
        r("lax") + paste(GUESS, long_text([0x61, 0xD83D, 0xDE00, 0x0009], 64))
        + paste(NEXT, utf16_text("\U0001F600a")) + paste(NEXT, latin1_text("\r\n\x1b"))
        + paste(WRONG, latin1_text("xyz")) + click(3, 40) + editing_key(GUESS, 9)
        + editing_key(GUESS, 13) + editing_key(GUESS, 10) + editing_key(GUESS, 12)
        + editing_key(GUESS, 15) + editing_key(GUESS, 21) + editing_key(NEXT, 0),
    # Odd units typed everywhere: surrogates, a right-to-left letter, a combining mark, Enter
    # as a unit, a paragraph separator; Tab around the window.
    "odd-keys-and-focus":
        r("lax") + key16(NEXT, 0xD83D) + key16(CMD1, 13) + key16(NEXT, 0x05D0) + enter()
        + key16(GUESS, 0x0301) + key16(GUESS, 0x2029) + key16(WRONG, 0x61) + key16(CMD2, 13)
        + tab() + tab() + tab(back=True) + enter() + click(0) + click(1, double=True),
    # An input method composes and commits into both boxes; text dropped on them.
    "input-method-and-drops":
        r("lax") + drop(GUESS, 10, latin1_text("lax")) + click(1) + bytes([NEW_WORD]) + r("off")
        + input_method(1, latin1_text("o"), preedit=True) + enter()
        + input_method(2, utf16_text("\u05d0b"), replace_from=-1, replace_length=1)
        + drop(NEXT, 5, utf16_text("x\u2028")) + drop(WRONG, 5, latin1_text("w")),
}

# Findings, kept as regressions: an input method's replacement that starts past the end of
# the text leaves the blanks that Qt pads it with, beyond the box's limit.
regressions = {
    "im-replacement-past-end-letter-box":
        r("lax") + pool_key(NEXT, "a") + input_method(1, latin1_text("t"), replace_from=8),
    "im-replacement-past-end-word-box":
        r("lax") + paste(GUESS, latin1_text("a" * 17)) + input_method(2, latin1_text("b"), replace_from=19),
}

for folder, inputs in (("corpus-seed", seeds), ("regressions", regressions)):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    for name, data in inputs.items():
        with open(os.path.join(HERE, folder, name), "wb") as f:
            f.write(data)
        print(f"{folder}/{name}: {len(data)} bytes")
