#!/usr/bin/env python3
"""The duel's controls as a Markdown table, made from the controls file the game reads
(data/Controls_general.txt) and the controls' own texts (the CONTROL_<name> entries of the duel's
English text file), so the README's table says what the game does.

  tools/controls_table.py            prints the table
  tools/controls_table.py --write    puts it into README.md between its two markers
  tools/controls_table.py --check    exits 1 when README.md's table is not the one it makes
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTROLS = os.path.join(ROOT, "data", "Controls_general.txt")
MOUSE = os.path.join(ROOT, "data", "controls_mouse.txt")
TEXTS = os.path.join(ROOT, "data", "Data_Core", "TEXT_DUELTIME", "BRANNOC_CORE.xml")
README = os.path.join(ROOT, "README.md")
BEGIN = "<!-- controls table: made by tools/controls_table.py from data/Controls_general.txt -->"
END = "<!-- end of the controls table -->"

KEYS = {
    "RETURN": "Return", "ESC": "Escape", "SPACE": "Space", "BACKSPACE": "Backspace", "TAB": "Tab",
    "LCONTROL": "Ctrl", "RCONTROL": "Right Ctrl", "LSHIFT": "Shift", "RSHIFT": "Right Shift",
    "LALT": "Alt", "RALT": "Right Alt", "PAGE_UP": "Page Up", "PAGE_DOWN": "Page Down",
    "UP": "Up", "DOWN": "Down", "LEFT": "Left", "RIGHT": "Right", "GRAVE": "`", "HOME": "Home",
    "END": "End", "INSERT": "Insert", "DELETE": "Delete", "MINUS": "-", "EQUALS": "=",
}
PAD = {
    "BUT_A": "A", "BUT_B": "B", "BUT_D": "X", "BUT_C": "Y", "START": "Start", "SELECT": "Back",
    "L1": "LB", "R1": "RB", "L2": "LT", "R2": "RT", "DPAD_UP": "D-pad up", "DPAD_DOWN": "D-pad down",
    "DPAD_LEFT": "D-pad left", "DPAD_RIGHT": "D-pad right", "RSTICK_UP": "right stick up",
    "RSTICK_DOWN": "right stick down", "RSTICK_LEFT": "right stick left", "RSTICK_RIGHT": "right stick right",
    "RSTICK_PRESSED": "right stick press", "LSTICK_UP": "left stick up", "LSTICK_DOWN": "left stick down",
    "LSTICK_LEFT": "left stick left", "LSTICK_RIGHT": "left stick right", "LSTICK_PRESSED": "left stick press",
}


# The duel's controls that the legend never names (so they have no CONTROL_ text of their own),
# in the words the README uses for them; their keys still come from the controls file.
UNPROMPTED = {
    "FLOW_CONTINUE": "Continue, pass",
    "FLOW_FINISH_MAIN": "End the main phase",
    "FLOW_FINISHED_DECLARING_ATTACKERS": "Finish declaring attackers",
    "FLOW_SKIP_ATTACKING": "Attack with nothing",
    "FLOW_FINISHED_DECLARING_BLOCKERS": "Finish declaring blockers",
    "FLOW_SKIP_BLOCKING": "Block with nothing",
    "FLOW_CLOSE_MULLIGAN": "Keep the opening hand",
    "FLOW_MULLIGAN": "Take a mulligan",
    "FLOW_DONT_SHOW_AGAIN": "Do not show this hint again",
    "HINT_ACTIVATE": "Ask for a hint",
    "PAUSE_GAME": "Pause",
    "HAND_ROTATE_LEFT": "Turn the hand left",
    "HAND_ROTATE_RIGHT": "Turn the hand right",
    "GAME_ZONE_BROWSER": "Browse a zone's cards",
    "MB_VIEW_CARD": "View the card in a box",
    "FLOW_END_DUEL": "Leave the duel",
    "FLOW_RESET_RETICULE": "From the table back to the hand",
    "GAME_KBD_FREE_LOOK_TOGGLE": "Turn the arrows to free look and back",
    "GAME_FREE_LOOK_UP": "Free look up",
    "GAME_FREE_LOOK_DOWN": "Free look down",
    "GAME_FREE_LOOK_LEFT": "Free look left",
    "GAME_FREE_LOOK_RIGHT": "Free look right",
}

# Where the legend's short text would be unclear in a table of every control.
README_WORDS = {
    "MB_UP": "A box: move the choice up",
    "MB_DOWN": "A box: move the choice down",
    "MB_LEFT": "A box: move the choice left",
    "MB_RIGHT": "A box: move the choice right",
    "FLOW_CLOSE_BROWSER": "Close the zone browser",
    "FLOW_BROWSE_CARDS": "Browse a graveyard's or exile's cards",
}


# The duel's mouse controls (data/controls_mouse.txt) and what each does over the table.
MOUSE_WORDS = {
    "GAME_MOUSE_LEFT_CLICK_DOWN": "Select a card (its menu opens), choose a target, press a button; browse a pile",
    "GAME_MOUSE_LEFT_DOUBLE_CLICK": "Play the card",
    "GAME_MOUSE_RIGHT_CLICK_DOWN": "The card's menu",
    "GAME_MOUSE_MIDDLE_CLICK_DOWN": "Zoom the card under the pointer in or out",
    "GAME_MOUSE_SCROLL_UP": "Scroll a box or a zoomed card's text up; zoom in",
    "GAME_MOUSE_SCROLL_DOWN": "Scroll a box or a zoomed card's text down; zoom out",
}
BUTTONS = {
    "PC_MOUSE_LEFT": "Left click", "PC_MOUSE_RIGHT": "Right click", "PC_MOUSE_MIDDLE": "Middle click",
    "PC_MOUSE_LEFT_DOUBLE_CLICK": "Double-click", "PC_MOUSE_WHEEL_UP": "Wheel up", "PC_MOUSE_WHEEL_DOWN": "Wheel down",
}


def sections(path):
    """The controls in the file's order: (name, [combination, ...]), a combination a list of inputs."""
    out, name = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("//"):
                continue
            m = re.fullmatch(r"\[([A-Z0-9_]+)\]", line)
            if m:
                name = m.group(1)
                out.append((name, []))
            elif name is not None:
                out[-1][1].append([part.strip() for part in line.split(",")])
    return out


def texts(path):
    table = {}
    for element in ET.parse(path).getroot().iter():
        key = element.get("key")
        if key and key.startswith("CONTROL_") and element.text:
            table[key[len("CONTROL_"):]] = " ".join(element.text.split())
    return table


def key_name(part):
    name = part[len("PC_"):]
    if name in KEYS:
        return KEYS[name]
    return name if len(name) == 1 or re.fullmatch(r"F[0-9]+", name) else name.replace("_", " ").title()


def table():
    words = texts(TEXTS)
    for name, text in UNPROMPTED.items():
        words.setdefault(name, text)
    words.update(README_WORDS)
    rows = ["| in the duel | keyboard | pad |", "|---|---|---|"]
    seen = set()
    for name, combinations in sections(CONTROLS):
        if name not in words or name in seen:
            continue
        seen.add(name)
        keys = [" + ".join(key_name(p) for p in c) for c in combinations if all(p.startswith("PC_") for p in c)]
        pads = [" + ".join(PAD.get(p, p) for p in c) for c in combinations if not any(p.startswith("PC_") for p in c)]
        rows.append("| %s | %s | %s |" % (words[name], ", ".join(keys) or "-", ", ".join(pads) or "-"))
    rows += ["", "| with the mouse | button |", "|---|---|"]
    for name, combinations in sections(MOUSE):
        if name in MOUSE_WORDS:
            buttons = [" + ".join(BUTTONS.get(p, p) for p in c) for c in combinations]
            rows.append("| %s | %s |" % (MOUSE_WORDS[name], ", ".join(buttons)))
    return "\n".join(rows) + "\n"


def main():
    made = table()
    if len(sys.argv) == 1:
        sys.stdout.write(made)
        return 0
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    if BEGIN not in readme or END not in readme:
        print("controls_table: README.md has no controls table markers", file=sys.stderr)
        return 1
    head, rest = readme.split(BEGIN, 1)
    old, tail = rest.split(END, 1)
    if sys.argv[1] == "--check":
        if old.strip("\n") != made.strip("\n"):
            print("controls_table: README.md's controls table is not the controls file's; "
                  "python3 tools/controls_table.py --write makes it again", file=sys.stderr)
            return 1
        return 0
    if sys.argv[1] == "--write":
        with open(README, "w", encoding="utf-8") as f:
            f.write(head + BEGIN + "\n" + made + END + tail)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
