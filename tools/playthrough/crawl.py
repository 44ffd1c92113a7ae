#!/usr/bin/env python3
"""crawl: walks every screen of the built game's menus as a newcomer would, through X input alone.

It starts build/Brannoc under its own Xvfb with a fresh profile folder (as playthrough.py does),
passes the start screen and, from the main menu, visits every screen it can reach breadth first,
by the keys of data/Controls_general.txt (--mode keyboard) or by the pointer (--mode mouse). On
each screen it takes every item the screen offers, one at a time, and records what it did:
- "opens S": another screen (or a dialog) came up; Back (Escape) must bring the screen back;
- "changes A -> B": the item's value or the screen's words changed where it stands (a setting,
  a status line that says why the item cannot be used); a setting is then stepped the other way
  (Left, or a click left of its middle) or activated again until it reads as before;
- "starts a duel" / "quits the game": the program was restarted afterwards.
It fails on an item that does nothing, a screen Back does not leave for the one before, an item
the arrow keys cannot bring the focus to, a raw text key in any drawn text ("[SOME_KEY]", or a
text that is a key such as "FE_PLAY") and any error line of the program's log or script log. The
table of screens and items goes to the output (--report FILE: also as JSON). Exit 0: all well; 1:
a fault found; 2: the run could not start.

By the keys the focus is walked to each item as a person would: toward it, another way round
where a key does not move it (a list steps its value instead, which is stepped back). A working
notice (menus.dialog.dlg_working) is waited out, not taken for a screen; the table marks an item
whose first sign was one. A run of more than ROW_RUN items of one size (the rows of a long list)
is tried at its first two and its last item, the others listed as rows like them, unless
--every-item is given.

A long walk can be shared out among runs that go side by side: --branches takes only the main
menu's items at those places (1-based; "5-" is the fifth to the last) and the screens reached
through them, the others listed as another part's; --rows K/N takes, of every run of rows of one
size, the rows whose place in the run is K modulo N (the others listed as part j's). Parts whose
branches cover every place of the main menu and whose rows cover 0..N-1 check together what one
walk checks.

  crawl.py --mode keyboard|mouse [--every-item] [--branches 1,4|5-] [--rows K/N] [--timeout 600]
           [--report FILE.json] [--program build/Brannoc]
"""

import argparse
import json
import os
import re
import shutil
import signal
import sys
import time
from collections import deque

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playthrough as pt  # noqa: E402

MAIN = "menus.frontend.main_menu"
START = "menus.frontend.start_screen"
# The notice of an action that takes a while: waited out, it is no screen of its own.
WORKING = "menus.dialog.dlg_working"
RAW_KEY = re.compile(r"\[[A-Z][A-Z0-9_]*\]|^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$")
# How long an item's effect may take to show (the deck editor loads for a while).
EFFECT_SECONDS = 3.0
# A screen stands still once no line has come for this long (a few frames of the software
# renderer; a screen that slides in says so in its facts and is waited for).
QUIET = 0.2
# A run of more items of one size than this (the rows of a list, the places of a grid) is tried
# at its first two and its last item unless --every-item is given: the rest are rows like them.
ROW_RUN = 24
KEYS = ("FRONTEND_UP", "FRONTEND_DOWN", "FRONTEND_LEFT", "FRONTEND_RIGHT")
OPPOSITE = {"FRONTEND_UP": "FRONTEND_DOWN", "FRONTEND_DOWN": "FRONTEND_UP", "FRONTEND_LEFT": "FRONTEND_RIGHT",
            "FRONTEND_RIGHT": "FRONTEND_LEFT"}


class Fault(Exception):
    pass


class Stopped(Exception):
    """A signal asked the crawl to stop: not one item's fault, so no item's handler takes it."""


def items_of(q):
    return [c for c in (q or {}).get("choices", []) if c["kind"] == "item"]


def item(q, item_id):
    return next((c for c in items_of(q) if c["id"] == item_id), None)


MAKES_PROFILE = re.compile(r"make|start with|new profile", re.I)


def is_profile_question(name):
    return name == "menus.frontend.profile_name" or name.startswith("menus.dialog.dlg_profile")


def focused(q):
    return next((c for c in items_of(q) if c.get("focused")), None)


NUMBER = re.compile(r"-?\d+")


def item_number(c):
    found = NUMBER.search(c.get("id") or "")
    return int(found.group()) if found else 0


def key_order(cur, target):
    """The keys toward the target: along the longer way first, then the shorter, then the rest.
    In a column (the same left edge and width), and for an item scrolled out of one (not drawn:
    its place is none or the last it was drawn at), the target lies down the column when its
    number is past the focused one's, else up it."""
    if cur is None:
        return ["FRONTEND_DOWN", "FRONTEND_UP", "FRONTEND_RIGHT", "FRONTEND_LEFT"]
    column = (cur.get("x"), cur.get("w")) == (target.get("x"), target.get("w"))
    if column or (target.get("x", 0) == 0 and target.get("y", 0) == 0):
        along = "FRONTEND_DOWN" if item_number(target) > item_number(cur) else "FRONTEND_UP"
        return [along] + [k for k in KEYS if k != along]
    fx, fy = pt.centre(cur)
    tx, ty = pt.centre(target)
    across = "FRONTEND_RIGHT" if tx > fx else "FRONTEND_LEFT"
    along = "FRONTEND_DOWN" if ty > fy else "FRONTEND_UP"
    first = [across, along] if abs(tx - fx) > abs(ty - fy) else [along, across]
    return first + [k for k in KEYS if k not in first]


def same_way(original, stepped, back):
    """Whether a step back moved the number of a label the way the first step did (the first
    number in each label; False where one has none)."""
    numbers = [NUMBER.search(t or "") for t in (original, stepped, back)]
    if not all(numbers):
        return False
    a, b, c = (int(n.group()) for n in numbers)
    return (b - a) * (c - b) > 0


def runs_of_rows(items):
    """The items a crawl tries: of every run of more than ROW_RUN items of one size, the first two
    and the last; the others are returned apart, each with the first item of its run."""
    sizes = {}
    for c in items:
        sizes.setdefault((c["w"], c["h"]), []).append(c)
    like = {}
    for run in sizes.values():
        if len(run) > ROW_RUN:
            for c in run[2:-1]:
                like[c["id"]] = run[0]
    return [c["id"] for c in items if c["id"] not in like], like


def parse_branches(text):
    """The main menu's places a part takes: "1,4" or "5-" (the fifth to the last); None: all."""
    if not text:
        return None
    places, open_from = set(), None
    for piece in text.split(","):
        piece = piece.strip()
        if piece.endswith("-"):
            open_from = int(piece[:-1])
        elif "-" in piece:
            a, b = piece.split("-")
            places.update(range(int(a), int(b) + 1))
        else:
            places.add(int(piece))
    return places, open_from


def in_branches(branches, place):
    if branches is None:
        return True
    places, open_from = branches
    return place in places or (open_from is not None and place >= open_from)


def parse_rows(text):
    """K/N: the rows of a long run this part tries (place in the run modulo N equal to K)."""
    if not text:
        return None
    k, n = (int(v) for v in text.split("/"))
    if n < 1 or not 0 <= k < n:
        raise ValueError("--rows wants K/N with 0 <= K < N")
    return k, n


def rows_share(items, rows):
    """Of every run of more than ROW_RUN items of one size, the rows another part tries: id ->
    that part's number."""
    if rows is None:
        return {}
    k, n = rows
    sizes = {}
    for c in items:
        sizes.setdefault((c["w"], c["h"]), []).append(c)
    other = {}
    for run in sizes.values():
        if len(run) > ROW_RUN:
            for place, c in enumerate(run):
                if place % n != k:
                    other[c["id"]] = place % n
    return other


def short(name):
    return (name or "").rsplit(".", 1)[-1]


def in_duel(q):
    if q is None:
        return False
    name = q.get("screen", "")
    return q["prompt"]["kind"] not in ("menu", "none") or name.startswith("menus.duel") or "loading_screen" in name


def look(q):
    """What a person sees of a screen: its name, its items' labels and every drawn text."""
    if q is None:
        return None
    return (q.get("screen"), tuple((c["id"], c.get("label")) for c in items_of(q)), tuple(q.get("texts", [])))


class Crawl:
    def __init__(self, args):
        self.args = args
        self.run = None
        self.rows = []          # {"screen", "item", "label", "result"}
        self.faults = []
        self.raw_keys = {}      # text -> the screen it was seen on
        self.errors = []
        self.restarts = 0
        self.started = time.monotonic()
        self.labels = {}        # screen -> [(id, label)] as first seen
        self.waited = None      # the last item's input to change, seconds
        self.first_start = []   # the screens met between the start screen and the main menu
        self.skipped = 0        # rows not tried, like the rows of their run that were
        self.first_seen = None  # the screen of the first change after an input
        self.asked = ""         # a profile's question the last item led through
        self.branches = parse_branches(getattr(args, "branches", None))
        self.rows_part = parse_rows(getattr(args, "rows", None))
        self.shared = 0         # items left to another part of a shared walk

    # ---- the program --------------------------------------------------------------------------

    def boot(self):
        if self.run is not None:
            self.collect_errors()
            self.run.stop()
            shutil.rmtree(self.run.home, ignore_errors=True)
            self.restarts += 1
        a = argparse.Namespace(seed=self.args.seed, mode=self.args.mode, source=self.args.source,
                               program=self.args.program, concede=False, avoid=[], until="end",
                               timeout=self.args.timeout)
        self.run = pt.Run(a)
        self.run.start()
        end = time.monotonic() + 60
        while not self.run.x.find_window():
            if time.monotonic() > end:
                raise RuntimeError("the program's window did not come up")
            time.sleep(0.2)
        q = self.settle()
        end = time.monotonic() + 30
        while q is None or q["screen"] != MAIN:
            if time.monotonic() > end:
                raise Fault("the start screen did not lead to the main menu (screen %s)" % (q or {}).get("screen"))
            if q is not None and q["screen"] == START:
                self.check_texts(q)
                if self.args.mode == "mouse":
                    self.run.x.click(640, 360)
                else:
                    self.run.press_control("FRONTEND_SELECT")
            elif q is not None and items_of(q):
                # A first start's question on the way (the player's name): its last item, which
                # goes on with what it offers.
                self.first_start.append(short(q["screen"]))
                before = look(q)
                self.activate(q, items_of(q)[-1], 0)
                self.changed(before, 3.0)
            q = self.settle()

    def settle(self, quiet=QUIET, limit=15.0):
        q = self.run.settle(quiet, limit)
        # The items' places come in lines of their own while a screen slides in: read on until
        # no line of either kind has come for the quiet time.
        end = time.monotonic() + 5
        while q is not None and time.monotonic() < end:
            stop = time.monotonic() + quiet
            while time.monotonic() < stop and self.run.seen.question is q:
                self.run.seen.poll()
                time.sleep(0.03)
            if self.run.seen.question is q:
                break
            q = self.run.seen.question
        # A notice of work under way is waited out (it goes by itself).
        end = time.monotonic() + 60
        while q is not None and q.get("screen") == WORKING and time.monotonic() < end and self.alive():
            time.sleep(0.1)
            q = self.run.settle(QUIET, 5)
        # A screen still sliding in is let finish.
        end = time.monotonic() + 5
        while q is not None and "moving" in q.get("facts", {}).values() and time.monotonic() < end:
            time.sleep(0.1)
            q = self.run.settle(0.2, 5)
        if q is not None:
            self.check_texts(q)
        return q

    def alive(self):
        return self.run.game.poll() is None

    def collect_errors(self):
        # The script log's errors of a menu script too ("[lua] ...: attempt to call ...").
        lines = self.run.error_lines() + ["SCRIPT_LOG: " + l for l in self.run.script_log().splitlines() if l.startswith("[lua]")]
        for line in lines:
            if line not in self.errors:
                self.errors.append(line)

    def check_texts(self, q):
        for text in list(q.get("texts", [])) + [c.get("label") or "" for c in q.get("choices", [])]:
            if RAW_KEY.search(text.strip()) and text not in self.raw_keys:
                self.raw_keys[text] = short(q.get("screen"))

    # ---- input ------------------------------------------------------------------------------------

    def activate(self, q, c, way=1):
        """The item taken: by keys (focus moved to it, then Return; way -1: Left on it) or by a
        click (way -1: left of its middle, 1: right of it, 0: its middle)."""
        if self.args.mode == "mouse":
            x, y = pt.centre(c)
            if way < 0:
                x = c["x"] + c["w"] * 0.15
            elif way > 0:
                x = c["x"] + c["w"] * 0.85
            self.run.x.click(x, y)
            return
        if not c.get("focused") and not self.focus(c):
            raise Fault("the keys do not bring the focus to %s \"%s\"" % (c["id"], c.get("label")))
        self.run.press_control("FRONTEND_LEFT" if way < 0 else "FRONTEND_SELECT")

    def focus(self, c, limit=320):
        """The focus brought to the item by the arrow keys as a person would: toward it, and when a
        key does not move the focus from where it is (a list steps its value instead: stepped
        back), another way round. False when no way is left."""
        dead = set()   # (focused item, key) that did not move the focus
        # How often each key did not move it: a key dead on the rows walked so far is tried after
        # the others on the next (a long column beside an item across is walked key by key).
        misses = {}
        visits = {}
        for _ in range(limit):
            now = self.run.seen.question
            cur, target = focused(now), item(now, c["id"])
            if target is None:
                return False
            if cur is not None and cur["id"] == target["id"]:
                return True
            here = cur["id"] if cur else None
            visits[here] = visits.get(here, 0) + 1
            if visits[here] > 4:
                return False
            order = sorted(key_order(cur, target), key=lambda k: misses.get(k, 0) > 2)
            key = next((k for k in order if (here, k) not in dead), None)
            if key is None:
                return False
            self.run.press_control(key)
            after = self.focus_moved(look(now), here, 1.5)
            if after == "ended":
                raise Fault("an arrow key ended the game")
            if after is None:
                # Nothing drawn changed; the focus may still have moved (a lit plate is no text).
                moved = focused(self.run.seen.question)
                if moved is not None and moved["id"] != here:
                    continue
                dead.add((here, key))
                misses[key] = misses.get(key, 0) + 1
                continue
            if after["screen"] != now["screen"]:
                return False
            moved = focused(after)
            if cur is not None and moved is not None and moved["id"] == here:
                dead.add((here, key))
                misses[key] = misses.get(key, 0) + 1
                was, stepped = cur.get("label"), (item(after, here) or {}).get("label")
                if stepped != was:
                    self.run.press_control(OPPOSITE[key])
                    self.changed(look(after), 1.5)
        return False

    def focus_moved(self, before, here, seconds):
        """After an arrow key: the screen once the focus left the item here or what is drawn
        changed (the program ended: "ended"); None when neither happened in time."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not self.alive():
                return "ended"
            self.run.seen.poll()
            q = self.run.seen.question
            if q is not None and "moving" not in q.get("facts", {}).values():
                moved = focused(q)
                if look(q) != before or (moved is not None and moved["id"] != here):
                    return self.settle()
            time.sleep(0.03)
        return None

    def back(self):
        self.run.press_control("FRONTEND_BACK")

    def changed(self, before, seconds=EFFECT_SECONDS):
        """The screen once it differs from before (or the program ended); None when it stays."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not self.alive():
                return "ended"
            self.run.seen.poll()
            q = self.run.seen.question
            if q is not None and look(q) != before and "moving" not in q.get("facts", {}).values():
                # The first change seen is what the player waited for, a working notice included.
                self.first_seen = q.get("screen")
                return self.settle()
            time.sleep(0.05)
        return None

    # ---- the way to a screen --------------------------------------------------------------------

    def to_main(self):
        """Back to the main menu: Back pressed while another screen shows, else a restart."""
        for _ in range(8):
            if not self.alive():
                break
            q = self.settle()
            if q is not None and q["screen"] == MAIN:
                return q
            if q is None or in_duel(q):
                break
            self.back()
            self.changed(look(q), 3)
        self.boot()
        return self.run.seen.question

    def pass_questions(self, q, wanted):
        """A profile's question on the way to the wanted screen (the first start's name, a profile
        asked for before a screen that keeps what is done there), answered by making the profile;
        the screen after them."""
        for _ in range(4):
            if q in (None, "ended") or q["screen"] == wanted or not is_profile_question(q["screen"]):
                return q
            self.first_start.append(short(q["screen"]))
            choices = items_of(q)
            pick = next((c for c in choices if MAKES_PROFILE.search(c.get("label") or "")), choices[-1] if choices else None)
            if pick is None:
                return q
            before = look(q)
            self.activate(q, pick, 0)
            q = self.changed(before, 5.0)
        return q

    def reach(self, path, target=None):
        """The screen at the end of the path (item ids from the main menu on), or a fault."""
        q = self.to_main()
        for n, (screen, item_id) in enumerate(path):
            if q["screen"] != screen:
                raise Fault("the way to %s went astray at %s" % (screen, q["screen"]))
            c = item(q, item_id)
            if c is None:
                raise Fault("%s no longer offers %s" % (screen, item_id))
            before = look(q)
            self.activate(q, c, 0)
            q = self.changed(before)
            q = self.pass_questions(q, path[n + 1][0] if n + 1 < len(path) else target)
            if q in (None, "ended"):
                raise Fault("the way through %s %s does not lead on" % (screen, item_id))
        return q

    # ---- one item ------------------------------------------------------------------------------

    def note(self, screen, c, result, fault=None):
        result += self.asked
        self.asked = ""
        waited = getattr(self, "waited", None)
        if self.first_seen == WORKING:
            result += " (a working notice first)"
        self.first_seen = None
        self.rows.append({"screen": short(screen), "item": c["id"], "label": c.get("label") or "", "result": result,
                          "seconds": round(waited, 2) if waited is not None else None})
        self.waited = None
        if fault:
            self.faults.append("%s, %s \"%s\": %s" % (short(screen), c["id"], c.get("label"), fault))

    def step_back(self, q, c, original, stepped):
        """A setting taken the other way (Left, or a click left of its middle), else once more
        on (a toggle, a list that wraps) until it reads as before; what it did, or None."""
        for attempt, way in enumerate((-1, 0, 0, 0, 0, 0, 0, 0, 0)):
            now = self.run.seen.question
            cur = item(now, c["id"])
            if cur is None:
                return None
            before = look(now)
            self.activate(now, cur, way)
            self.changed(before, 2.0)
            cur = item(self.settle(), c["id"])
            if cur is None:
                return None
            label = cur.get("label")
            if attempt == 0 and label not in (stepped, None) and not same_way(original, stepped, label):
                # Stepped back: a value on tenths comes back to its tenth, not always to itself.
                return ", back to \"%s\"" % label
            if label == original:
                return ", again to \"%s\"" % label
        return None

    def try_item(self, path, q, c, queue, seen_screens):
        screen = q["screen"]
        if self.args.mode == "mouse":
            # The pointer onto the item first: what its hover changes (the selection, a notice
            # that goes with it) is not the click's.
            self.run.x.move(*pt.centre(c))
            q = self.settle()
            c = item(q, c["id"]) or c
        elif not c.get("focused"):
            # The focus brought there first: what its move changes (a notice that goes with it) is
            # not the item's.
            if not self.focus(c):
                raise Fault("the keys do not bring the focus to %s \"%s\"" % (c["id"], c.get("label")))
            q = self.settle()
            c = item(q, c["id"]) or c
        before = look(q)
        self.first_seen = None
        self.activate(q, c, 0)
        # From the input's press to the first change seen (what a player waits for a sign).
        pressed = self.run.x.pressed_at or time.monotonic()
        after = self.changed(before)
        self.waited = time.monotonic() - pressed if after not in (None, "ended") else None
        self.asked = ""
        if after not in (None, "ended") and is_profile_question(after["screen"]):
            # A profile asked for first (it keeps what is done there): made, and the item goes on.
            self.asked = " (after the profile's question: %s)" % short(after["screen"])
            after = self.pass_questions(after, None)
            if after is None:
                after = self.settle()
        if after == "ended":
            self.note(screen, c, "quits the game")
            self.boot()
            return None
        if after is None:
            self.note(screen, c, "nothing", "does nothing")
            return q
        if in_duel(after):
            self.note(screen, c, "starts a duel (%s)" % short(after["screen"]))
            self.boot()
            return None
        parent = path[-1][0] if path else None
        if after["screen"] != screen and after["screen"] == parent:
            # The screen's own way back.
            self.note(screen, c, "back to " + short(parent))
            return None
        if after["screen"] != screen:
            opened = after["screen"]
            self.note(screen, c, "opens " + short(opened))
            if opened not in seen_screens:
                seen_screens.add(opened)
                queue.append((path + [(screen, c["id"])], opened))
            # Back must return to this screen.
            self.back()
            returned = self.changed(look(after))
            if returned == "ended":
                self.faults.append("%s: Back quits the game" % short(opened))
                self.boot()
                return None
            if returned is None or returned["screen"] != screen:
                where = "stays" if returned is None else "goes to " + short(returned["screen"])
                if returned is not None and in_duel(returned):
                    where = "starts a duel"
                self.faults.append("%s: Back does not return to %s (it %s)" % (short(opened), short(screen), where))
                return None
            return returned
        # The same screen, changed where it stands.
        was = item(q, c["id"])
        now = item(after, c["id"])
        if now is not None and was is not None and now.get("label") != was.get("label") and self.asked:
            # The item went through the profile's question and came back to its screen made
            # again: what moved is the profile made (a row of a list of profiles), no setting.
            self.note(screen, c, "makes a profile: \"%s\" -> \"%s\"%s" % (was.get("label"), now.get("label"), self.asked))
            return self.run.seen.question
        if now is not None and was is not None and now.get("label") != was.get("label"):
            back = self.step_back(after, c, was.get("label"), now.get("label"))
            self.note(screen, c, "changes \"%s\" -> \"%s\"%s" % (was.get("label"), now.get("label"), back or ""),
                      None if back else "does not step back from \"%s\"" % now.get("label"))
            return self.run.seen.question
        said = [t for t in after.get("texts", []) if t not in q.get("texts", [])]
        self.note(screen, c, "says \"%s\"" % " / ".join(said) if said else "changes the screen")
        return after

    # ---- the walk --------------------------------------------------------------------------------

    def crawl(self):
        self.boot()
        queue = deque([([], MAIN)])
        seen_screens = {MAIN}
        while queue:
            if time.monotonic() - self.started > self.args.timeout:
                self.faults.append("the crawl did not end within %d s" % self.args.timeout)
                return
            path, screen = queue.popleft()
            try:
                q = self.reach(path, screen)
            except Fault as fault:
                self.faults.append(str(fault))
                continue
            if q["screen"] != screen:
                self.faults.append("the way to %s led to %s" % (short(screen), short(q["screen"])))
                continue
            self.labels[short(screen)] = [(c["id"], c.get("label")) for c in items_of(q)]
            if self.args.every_item:
                ids, like = [c["id"] for c in items_of(q)], {}
            else:
                ids, like = runs_of_rows(items_of(q))
            # What other parts of a shared walk try: the main menu's other branches, the rows of
            # a long run that are theirs.
            others = {}
            if screen == MAIN and self.branches is not None:
                for place, c in enumerate(items_of(q), 1):
                    if not in_branches(self.branches, place):
                        others[c["id"]] = "not tried here: another part's branch (place %d)" % place
                wanted = set(self.branches[0])
                missing = sorted(p for p in wanted if p > len(items_of(q)))
                if missing:
                    self.faults.append("the main menu has no item at place %s" % ", ".join(map(str, missing)))
            for item_id, part in rows_share(items_of(q), self.rows_part).items():
                others.setdefault(item_id, "not tried here: a row of part %d/%d" % (part, self.rows_part[1]))
            for c in items_of(q):
                if c["id"] in others and c["id"] in ids:
                    self.shared += 1
                    self.rows.append({"screen": short(screen), "item": c["id"], "label": c.get("label") or "",
                                      "result": others[c["id"]], "seconds": None})
            ids = [i for i in ids if i not in others]
            for c in items_of(q):
                if c["id"] in like:
                    self.skipped += 1
                    self.rows.append({"screen": short(screen), "item": c["id"], "label": c.get("label") or "",
                                      "result": "not tried: a row like %s" % like[c["id"]]["id"], "seconds": None})
            for item_id in ids:
                if time.monotonic() - self.started > self.args.timeout:
                    self.faults.append("the crawl did not end within %d s (on %s)" % (self.args.timeout, short(screen)))
                    return
                try:
                    if q is None or q["screen"] != screen:
                        q = self.reach(path, screen)
                    c = item(q, item_id)
                    if c is None:
                        continue
                    q = self.try_item(path, q, c, queue, seen_screens)
                except Fault as fault:
                    self.faults.append(str(fault))
                    q = None

    # ---- the report ------------------------------------------------------------------------------

    def table(self):
        lines = ["| screen | item | label | result | input to change (s) |", "|---|---|---|---|---:|"]
        for r in self.rows:
            seconds = "" if r.get("seconds") is None else "%.2f" % r["seconds"]
            lines.append("| %s | %s | %s | %s | %s |" % (r["screen"], r["item"], r["label"], r["result"], seconds))
        return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mode", choices=["mouse", "keyboard"], required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--every-item", action="store_true",
                        help="try every item, also the rows of a long run of items of one size")
    parser.add_argument("--branches", help="only the main menu's items at these places (1-based): \"1,4\", \"5-\"")
    parser.add_argument("--rows", help="K/N: of every long run of rows, those whose place is K modulo N")
    parser.add_argument("--report", help="the report as JSON to this file")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--source", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--program", default=None)
    args = parser.parse_args()
    if args.program is None:
        args.program = os.path.join(args.source, "build", "Brannoc")
    crawl = Crawl(args)
    code = 0

    def stopped(signum, frame):
        raise Stopped("the crawl was stopped (signal %d)" % signum)
    signal.signal(signal.SIGTERM, stopped)
    signal.signal(signal.SIGINT, stopped)
    try:
        crawl.crawl()
    except RuntimeError as error:
        crawl.faults.append("the run could not go on: %s" % error)
        code = 2
    except Fault as fault:
        crawl.faults.append(str(fault))
    except Stopped as stop:
        crawl.faults.append(str(stop))
    except (pt.ProgramEnded, pt.Hang) as ended:
        # The program went away (or stood still) where the crawl did not ask it to.
        crawl.faults.append("the program: %s" % ended)
    finally:
        if crawl.run is not None:
            crawl.collect_errors()
            crawl.run.stop()
            shutil.rmtree(crawl.run.home, ignore_errors=True)
    for text, screen in sorted(crawl.raw_keys.items()):
        crawl.faults.append("a raw text key on %s: \"%s\"" % (screen, text))
    for line in crawl.errors:
        crawl.faults.append("log: " + line)
    print(crawl.table())
    screens = sorted({r["screen"] for r in crawl.rows})
    if crawl.first_start:
        print("\nbefore the main menu: " + ", ".join(sorted(set(crawl.first_start))))
    print("\ncrawl %s: %d screens, %d items (%d of them rows like others, not tried; %d left to other parts), %d restarts, %.0f s" % (
        args.mode, len(screens), len(crawl.rows), crawl.skipped, crawl.shared, crawl.restarts, time.monotonic() - crawl.started))
    for fault in crawl.faults:
        print("FAULT: " + fault)
    if args.report:
        with open(args.report, "w") as out:
            json.dump({"mode": args.mode, "rows": crawl.rows, "faults": crawl.faults, "errors": crawl.errors}, out, indent=1)
    if crawl.faults and code == 0:
        code = 1
    return code


if __name__ == "__main__":
    sys.exit(main())
