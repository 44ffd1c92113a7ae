#!/usr/bin/env python3
"""playthrough: plays whole duels of the built game as a person would, through X input alone.

It starts build/Brannoc under an X server of its own (Xvfb) with a fresh profile folder and
"-observe FILE", reads only that file (what the screen asks and where each choice is) and the
program's log, and acts only through XTest: pointer motion and clicks (mouse mode) or key presses
(keyboard mode, the keys of data/Controls_general.txt), a few events a second and never faster
than the window draws. From the start screen it goes through the main menu, Play, a deck, the
duel's set-up and the opening hand into a duel against the computer, plays it to its end (or
concedes through the pause menu), passes the game-over screen and stops on the main menu. With
--campaign the duel is the campaign's first open one instead: Single Player, the first start's name
(the offered one kept), Campaign and that duel, then the unlock notice of a win; it stops on the
campaign screen.

Per seed it picks among what each question offers at random, weighted so that every kind of
question is reached. It ends with a report: the screens and prompts met, the choices made, the
time each question took to change after the input, the frames drawn and every error line of the
log; a question left unanswered twice in a row more than 2 s after an input that answers it (the
answer limit, --answer-limit), or the game's watchdog line, is a hang and fails the run (exit code
1). Every answer that came later than 2 s is listed in the report ("late") whatever the limit: a
wider limit (the test runs' own, on a machine whose load nobody holds down) tells a slow answer
from none, never hides one. Exit 2: the run could not start.

With --until quiet it stops at the person's main-phase question (of --quiet-turn or later) and
puts nothing in: once the screen has settled, each of the next --quiet-frames kept captures of the
duel's view must find its tracked tree unchanged (the program's checked counts, which the mode
turns on); the report's "quiet" says what the window saw.

  playthrough.py --seed 7 --mode mouse [--until end|damage|quiet] [--concede] [--campaign] [--timeout 900]
                 [--quiet-turn N] [--quiet-frames N] [--answer-limit 2] [--report FILE.json]
                 [--program build/Brannoc] [--source DIR]
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# ---- X through ctypes --------------------------------------------------------------------------

Window = ctypes.c_ulong
KeySym = ctypes.c_ulong


class XTextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


IS_VIEWABLE = 2
STRUCTURE_NOTIFY_MASK = 1 << 17


class X:
    """The display: the program's window found by its title, XTest input, DAMAGE's frame count."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        try:
            self.damage = ctypes.CDLL("libXdamage.so.1")
        except OSError:
            self.damage = None
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = Window
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                                   ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWMName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XTextProperty)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(Window)]
        x11.XStringToKeysym.restype = KeySym
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, KeySym]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
        x11.XCheckTypedEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(XEvent)]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._on_error = self.ErrorHandler(lambda d, e: 0)  # a window gone is no error of ours
        x11.XSetErrorHandler.argtypes = [self.ErrorHandler]
        x11.XSetErrorHandler(self._on_error)
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = x11.XOpenDisplay(None)
        if not self.d:
            raise RuntimeError("the X display cannot be opened")
        self.root = x11.XDefaultRootWindow(self.d)
        self.window = 0
        self.pressed_at = 0.0   # when the last button or key went down
        self.while_waiting = None  # called while frames are waited for (the observe file read on)
        self.on_press = None       # called as each button or key goes down
        self.damage_event = None
        self.damage_handle = None
        if self.damage:
            self.damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                          ctypes.POINTER(ctypes.c_int)]
            self.damage.XDamageCreate.restype = ctypes.c_ulong
            self.damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
            self.damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
            event, error = ctypes.c_int(), ctypes.c_int()
            if self.damage.XDamageQueryExtension(self.d, ctypes.byref(event), ctypes.byref(error)):
                self.damage_event = event.value

    def close(self):
        if self.d:
            self.x11.XCloseDisplay(self.d)
            self.d = None

    def _find(self, parent):
        root, up = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not self.x11.XQueryTree(self.d, parent, ctypes.byref(root), ctypes.byref(up), ctypes.byref(children),
                                   ctypes.byref(count)):
            return 0
        found = 0
        for i in range(count.value):
            child = children[i]
            name = XTextProperty()
            attributes = XWindowAttributes()
            if self.x11.XGetWMName(self.d, child, ctypes.byref(name)) and name.value:
                text = ctypes.string_at(name.value, name.nitems)
                self.x11.XFree(name.value)
                if text == b"Brannoc" and self.x11.XGetWindowAttributes(self.d, child, ctypes.byref(attributes)) \
                        and attributes.map_state == IS_VIEWABLE:
                    found = child
            if not found:
                found = self._find(child)
            if found:
                break
        if children:
            self.x11.XFree(children)
        return found

    def find_window(self):
        window = self._find(self.root)
        if window and window != self.window:
            self.window = window
            self.x11.XSelectInput(self.d, window, STRUCTURE_NOTIFY_MASK)
            if self.damage_event is not None:
                self.damage_handle = self.damage.XDamageCreate(self.d, window, 3)  # reports each non-empty damage
        return window

    def frames_drawn(self, n, seconds):
        """Waits until the window has shown n frames drawn after this call (the DAMAGE extension's
        reports); without it, n frames' time at 20 a second. False after the time."""
        self.x11.XSync(self.d, 0)
        if self.damage_event is None or not self.damage_handle:
            time.sleep(n / 20.0)
            return True
        self.damage.XDamageSubtract(self.d, self.damage_handle, 0, 0)
        self.x11.XSync(self.d, 0)
        event = XEvent()
        while self.x11.XCheckTypedEvent(self.d, self.damage_event, ctypes.byref(event)):
            pass
        seen = 0
        end = time.monotonic() + seconds
        while seen < n:
            damaged = False
            while self.x11.XCheckTypedEvent(self.d, self.damage_event, ctypes.byref(event)):
                damaged = True
            if damaged:
                seen += 1
                self.damage.XDamageSubtract(self.d, self.damage_handle, 0, 0)
                self.x11.XSync(self.d, 0)
                continue
            if time.monotonic() > end:
                return False
            if self.while_waiting:
                self.while_waiting()
            time.sleep(0.005)
            self.x11.XSync(self.d, 0)
        return True

    def origin(self):
        wx, wy = ctypes.c_int(), ctypes.c_int()
        child = Window()
        self.x11.XTranslateCoordinates(self.d, self.window, self.root, 0, 0, ctypes.byref(wx), ctypes.byref(wy),
                                       ctypes.byref(child))
        return wx.value, wy.value

    def move(self, px, py):
        ox, oy = self.origin()
        self.xtst.XTestFakeMotionEvent(self.d, -1, int(ox + px), int(oy + py), 0)
        self.x11.XFlush(self.d)
        self.frames_drawn(2, 3.0)

    def click(self, px, py, button=1, double=False):
        self.move(px, py)
        for _ in range(2 if double else 1):
            self.xtst.XTestFakeButtonEvent(self.d, button, 1, 0)
            self.x11.XFlush(self.d)
            self.pressed_at = time.monotonic()
            if self.on_press:
                self.on_press()
            self.frames_drawn(2, 3.0)
            self.xtst.XTestFakeButtonEvent(self.d, button, 0, 0)
            self.x11.XFlush(self.d)
            self.frames_drawn(1 if double else 2, 3.0)

    def keycode(self, keysym_name):
        sym = self.x11.XStringToKeysym(keysym_name.encode())
        return self.x11.XKeysymToKeycode(self.d, sym) if sym else 0

    def press(self, keysyms):
        """The keys held together (the first ones as modifiers), released in reverse order. Each
        is held until frames have been drawn: the program reads the keys once a frame."""
        self.x11.XSetInputFocus(self.d, self.window, 1, 0)
        codes = [self.keycode(k) for k in keysyms]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
            self.x11.XFlush(self.d)
            self.pressed_at = time.monotonic()
            if self.on_press:
                self.on_press()
            self.frames_drawn(2, 3.0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
            self.x11.XFlush(self.d)
            self.frames_drawn(2, 3.0)


# ---- the controls file ---------------------------------------------------------------------------

PC_KEYSYMS = {"ESC": "Escape", "RETURN": "Return", "SPACE": "space", "BACKSPACE": "BackSpace", "TAB": "Tab",
              "UP": "Up", "DOWN": "Down", "LEFT": "Left", "RIGHT": "Right", "LCONTROL": "Control_L",
              "RCONTROL": "Control_R", "LSHIFT": "Shift_L", "RSHIFT": "Shift_R", "LALT": "Alt_L",
              "PAGE_UP": "Prior", "PAGE_DOWN": "Next", "GRAVE": "grave"}


def read_controls(path):
    """Each control's keyboard combinations: [["Control_L", "a"], ...] (pad and mouse lines left out)."""
    controls, name = {}, None
    with open(path, encoding="utf-8") as text:
        for raw in text:
            line = raw.strip()
            if not line or line.startswith("//"):
                continue
            if line.startswith("[") and line.endswith("]"):
                name = line[1:-1]
                controls.setdefault(name, [])
                continue
            if name is None:
                continue
            parts = [p.strip() for p in line.split(",")]
            if not all(p.startswith("PC_") for p in parts):
                continue
            keys = []
            for p in parts:
                k = p[3:]
                if k.startswith("MOUSE"):
                    keys = None
                    break
                keys.append(PC_KEYSYMS.get(k, k.lower() if len(k) == 1 else k))
            if keys:
                controls[name].append(keys)
    return controls


# ---- the observe file ------------------------------------------------------------------------------

class Observed:
    """The observe file read as it grows: the last question, the frames counted, the changes' times."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ""
        self.question = None
        self.question_at = 0.0    # when the last question line (not a move) came
        self.changes = 0          # question lines so far
        self.frame = 0
        self.last_line_at = time.monotonic()
        self.change_times = []    # when each question line was read
        self.saw_damage = False   # a line of a combat damage step came
        self.on_record = None     # called with each question or move line as it is read
        self.beats = []           # (frame, program's clock) of each beat line while a duel shows

    def first_change_at(self, changes_before):
        """When the first question line after that many was read."""
        return self.change_times[changes_before] if changes_before < len(self.change_times) else time.monotonic()

    def poll(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                f.seek(self.offset)
                data = f.read()
                self.offset = f.tell()
        except FileNotFoundError:
            return False
        if not data:
            return False
        text = self.partial + data
        lines = text.split("\n")
        self.partial = lines.pop()
        got = False
        for line in lines:
            if not line.strip():
                continue
            try:
                record = json.loads(line)
            except ValueError:
                continue
            self.last_line_at = time.monotonic()
            self.frame = max(self.frame, int(record.get("frame", 0)))
            if record.get("type") == "beat" and self.question and \
                    str(self.question.get("screen", "")).startswith("menus.duel") and "t" in record:
                self.beats.append((int(record["frame"]), float(record["t"])))
            if record.get("facts", {}).get("step") == "combat_damage":
                self.saw_damage = True
            if self.on_record and record.get("type") in ("question", "moved"):
                self.on_record(record)
            if record.get("type") in ("question", "moved"):
                if record["type"] == "question":
                    self.changes += 1
                    self.question_at = time.monotonic()
                    self.change_times.append(self.question_at)
                self.question = record
                got = True
        return got


def facts(q):
    return q.get("facts", {}) if q else {}


def centre(c):
    if "at" in c:
        return c["at"][0], c["at"][1]
    return c["x"] + c["w"] / 2.0, c["y"] + c["h"] / 2.0


def label_is(c, *words):
    return (c.get("label") or "").strip().lower() in words


def label_has(c, *words):
    text = (c.get("label") or "").lower()
    return any(w in text for w in words)


# ---- the run ------------------------------------------------------------------------------------------

class Hang(Exception):
    pass


class ProgramEnded(Exception):
    pass


class Run:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed * 7919 + (1 if args.mode == "keyboard" else 0))
        self.source = os.path.abspath(args.source)
        self.program = os.path.abspath(args.program)
        self.controls = read_controls(os.path.join(self.source, "data", "Controls_general.txt"))
        self.home = tempfile.mkdtemp(prefix="brannoc_playthrough_")
        self.observe = os.path.join(self.home, "observe.jsonl")
        self.log = os.path.join(self.home, "program.log")
        self.xvfb = None
        self.game = None
        self.x = None
        self.seen = None
        # The report.
        self.screens = {}
        self.prompts = {}
        self.choices = []
        self.waits = []          # (prompt kind, seconds from the input to the question's change)
        self.late = []           # inputs whose question changed, but more than 2 s after them
        self.unanswered = []     # inputs that should have changed the question and did not
        self.result = "unfinished"
        self.reason = ""
        self.turns = 0
        self.hung = False
        self.conceded = False
        self.duel_started = False
        self.duel_ended = False
        self.first_damage = False
        self.want_concede = args.concede
        self.avoid = set(args.avoid)
        self.concede_turn = self.rng.randint(3, 6) if args.concede else None
        self.started = time.monotonic()
        self.last_kind = None
        self.pause_resumed = 0
        self.attackers_this_step = 0
        self.tried_plays = {}
        self.refused_lands = {}
        self.hint_box = None
        self.land_turn = None
        self.key_presses = 0
        self.clicks = 0
        self.no_mouse_way = {}
        self.events = {}         # what the duel saw done: lands played, spells cast, blocks, ...
        self.row_clicks = {}     # clicks on the rows of a question (its text and turn) so far
        self.blocks = {}         # this block step: blockers sent to each attacker
        self.block_misses = 0    # this block step: attackers the keys did not bring the reticule to
        self.setup_turns = 0
        self.hint_tries = 0
        self.worked_around = {}
        self.press_changes = None
        self.log_read = 0
        self.log_so_far = ""
        self.watchdog_seen = False
        self.assignment = None   # the person's damage assignment being made: its plan
        self.assign_check = None  # a finished one, checked against the damage the rules mark
        self.assign_results = {"checked": 0, "died": 0, "mismatch": []}
        self.quiet = None
        self.missed_taps = []    # land clicks or keys of a payment that left the land untapped

    # ---- start and stop -----------------------------------------------------------------------

    def start(self):
        read, write = os.pipe()
        # No key repeat: a key held while a slow frame is drawn stays one press.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
                                      "tcp", "-noreset", "-r", "-ardelay", "60000"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 1)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        display = ":" + number.decode().strip()
        os.makedirs(os.path.join(self.home, "config", "Brannoc"))
        with open(os.path.join(self.home, "config", "Brannoc", "config.cfg"), "w") as cfg:
            cfg.write("[width] 1280\n[height] 720\n[fullscreen] 0\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k not in ("ALSOFT_DRIVERS", "DISPLAY")}
        env.update({"DISPLAY": display, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
                    "XDG_STATE_HOME": os.path.join(self.home, "state"),
                    "XDG_DATA_HOME": os.path.join(self.home, "data"), "ALSOFT_DRIVERS": "null", "CI": "true"})
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        if self.args.until == "quiet":
            env["BRANNOC_CHECK_TOLD_TREES"] = "1"  # the quiet window reads the checked counts
        # Mesa's software renderer takes every processor by default; a run shares the machine.
        env.setdefault("LP_NUM_THREADS", "2")
        os.environ["DISPLAY"] = display
        self.x = X()
        with open(self.log, "w") as log:
            self.game = subprocess.Popen([self.program, "-window", "-instance", "playthrough-%d" % os.getpid(), "-person",
                                          "-seed", str(self.args.seed), "-observe", self.observe],
                                         cwd=self.source, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT)
        self.seen = Observed(self.observe)
        self.seen.on_record = self.check_assignment
        self.x.while_waiting = self.seen.poll
        self.x.on_press = self.note_press

    def stop(self):
        if self.game and self.game.poll() is None:
            self.game.send_signal(signal.SIGTERM)
            try:
                self.game.wait(20)
            except subprocess.TimeoutExpired:
                self.game.kill()
                self.game.wait()
        if self.x:
            self.x.close()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()

    # ---- reading ------------------------------------------------------------------------------

    def log_text(self):
        """The program's output so far (read on from where the last look stopped)."""
        try:
            with open(self.log, "rb") as f:
                f.seek(self.log_read)
                data = f.read()
        except FileNotFoundError:
            return self.log_so_far
        self.log_read += len(data)
        self.log_so_far += data.decode("utf-8", errors="replace")
        return self.log_so_far

    def watchdog(self):
        before = len(self.log_so_far)
        text = self.log_text()
        return "has not moved for" in text[max(0, before - 40):]

    def settle(self, quiet=0.35, limit=30.0):
        """Reads until no question line has come for `quiet` seconds (the screen stands still) or
        the limit passes; the last question."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            self.seen.poll()
            if self.game.poll() is not None:
                raise ProgramEnded("the program ended by itself (code %d)" % self.game.returncode)
            if self.watchdog():
                raise Hang("the game's watchdog: the duel has not moved")
            if self.seen.question and time.monotonic() - self.seen.question_at >= quiet:
                return self.seen.question
            time.sleep(0.05)
        return self.seen.question

    def wait_change(self, changes_before, kind, answers, seconds=None):
        """After an input: the time from its last press to the question's change (the observe
        file is read on while the input is held, so a change during the hold counts from the
        press). An input that answers the question (answers) is waited for up to the answer
        limit and, left unchanged that long, recorded as unanswered; one answered after 2 s is
        recorded as late."""
        if seconds is None:
            seconds = getattr(self.args, "answer_limit", 2.0) if answers else 2.0
        start = self.x.pressed_at or time.monotonic()
        end = start + seconds
        while time.monotonic() < end:
            self.seen.poll()
            if self.seen.changes != changes_before:
                waited = max(0.0, self.seen.first_change_at(changes_before) - start)
                self.waits.append((kind, waited))
                if waited > 2.0:
                    self.late.append({"kind": kind, "seconds": round(waited, 3),
                                      "choice": self.choices[-1] if self.choices else None})
                return waited
            time.sleep(0.02)
        if answers:
            self.unanswered.append({"kind": kind, "t": round(time.monotonic() - self.started, 1),
                                    "choice": self.choices[-1] if self.choices else None})
        return None

    # ---- acting ---------------------------------------------------------------------------------

    def keys(self, control):
        combos = self.controls.get(control) or []
        return combos[0] if combos else None

    def press_control(self, control):
        keys = self.keys(control)
        if not keys:
            return False
        self.x.press(keys)
        self.key_presses += 1
        return True

    def note_press(self):
        # What the screen asked when the last button or key went down: a change before it (the
        # pointer's hover on the way) is not the input's.
        self.seen.poll()
        self.press_changes = self.seen.changes

    def act(self, q, what, action, answers=True):
        """Runs the action (an input), notes the choice and waits for the question to change."""
        kind = q["prompt"]["kind"]
        self.choices.append({"t": round(time.monotonic() - self.started, 1), "screen": q["screen"], "prompt": kind,
                             "choice": what})
        self.press_changes = None
        before = self.seen.changes
        action()
        return self.wait_change(before if self.press_changes is None else self.press_changes, kind, answers)

    def click_choice(self, q, c, button=1, double=False, answers=True, what=None, point=None):
        px, py = point or centre(c)
        self.clicks += 1
        return self.act(q, what or ("%s %s%s" % ("right-click" if button == 3 else "click", c["id"],
                                                   " (double)" if double else "")),
                        lambda: self.x.click(px, py, button, double), answers)

    def key_choice(self, q, control, answers=True, what=None):
        if self.args.mode == "mouse":
            # The mouse alone: a question the pointer has no way to answer is noted and waited on.
            kind = q["prompt"]["kind"]
            self.no_mouse_way[kind] = self.no_mouse_way.get(kind, 0) + 1
            time.sleep(0.3)
            return None
        return self.act(q, what or control, lambda: self.press_control(control), answers)

    def focus_to(self, q, wanted, up, down, left=None, right=None, limit=12):
        """Moves the focus with keys until the wanted choice has it (by the rectangles: the key
        toward it), reading the question after each key. False when it does not get there. Only
        choices of the wanted one's kind count (the status screen's item has a focus of its own)."""
        dead = 0
        ring = {}
        for _ in range(limit):
            cur = self.seen.question
            kinds = ("card", "player") if wanted["kind"] in ("card", "player") else (wanted["kind"],)
            focused = next((c for c in cur["choices"] if c.get("focused") and c["kind"] in kinds), None)
            target = next((c for c in cur["choices"] if c["id"] == wanted["id"]), None)
            if target is None:
                return False
            if focused is not None and focused["id"] == wanted["id"]:
                return True
            if focused is None:
                control = down
            else:
                fx, fy = centre(focused)
                tx, ty = centre(target)
                across = (right if tx > fx else left) if left and right else None
                along = down if ty > fy else up
                first, second = (across, along) if across and abs(tx - fx) > abs(ty - fy) else (along, across)
                # A key already pressed from this same focus led round in a ring: the other
                # axis's key toward the target, then any key not yet tried from here.
                tried = ring.setdefault(focused["id"], set())
                control = next((k for k in (first, second, up, down, left, right) if k and k not in tried), first)
                tried.add(control)
            before = self.seen.changes
            self.press_control(control)
            self.choices.append({"t": round(time.monotonic() - self.started, 1), "screen": cur["screen"],
                                 "prompt": cur["prompt"]["kind"], "choice": "key " + control})
            if self.wait_change(before, cur["prompt"]["kind"], False, 1.5) is None:
                dead += 1
                if dead >= 2:
                    return False
            else:
                dead = 0
            self.settle(0.2, 5)
        return False

    # ---- the front end ----------------------------------------------------------------------------

    def choose_item(self, q, item):
        if self.args.mode == "mouse":
            return self.click_choice(q, item)
        if not self.focus_to(q, item, "FRONTEND_UP", "FRONTEND_DOWN", "FRONTEND_LEFT", "FRONTEND_RIGHT"):
            # A menu whose focus the keys do not reach that item: its focused item is taken.
            pass
        return self.key_choice(self.seen.question, "FRONTEND_SELECT", what="select " + item["id"])

    def menu_step(self, q):
        screen = q["screen"]
        items = [c for c in q["choices"] if c["kind"] == "item"]
        name = screen.rsplit(".", 1)[-1]
        if "moving" in facts(q).values():
            time.sleep(0.2)
            return
        if name in ("start_screen", "loading_screen") or not items:
            time.sleep(0.3)
            return
        if any(c["x"] == 0 and c["y"] == 0 for c in items) and time.monotonic() - self.seen.question_at < 3.0:
            # The menu's items still gathered at the corner: it is flying in (on a loaded machine
            # its next line may come frames later).
            time.sleep(0.3)
            return
        pick = None
        campaign = getattr(self.args, "campaign", False)
        if name == "main_menu" or (campaign and name == "campaign" and self.duel_ended):
            if self.duel_ended:
                self.result = self.result if self.result != "unfinished" else "ended"
                raise StopIteration
            way = "single player" if campaign else "play"
            pick = next((c for c in items if label_is(c, way)), items[0])
        elif name == "profile_name":
            # The first start's name: the one offered is kept.
            pick = next((c for c in items if label_has(c, "start with")), items[-1])
        elif name == "single_player":
            pick = next((c for c in items if label_has(c, "campaign")), items[0])
        elif name == "campaign":
            # The first duel of the road not yet won.
            pick = next((c for c in items if label_has(c, ": open")), None)
            if pick is None:
                self.result = "no open campaign duel"
                raise StopIteration
        elif name == "dlg_unlock":
            pick = next((c for c in items if label_is(c, "ok")), items[0])
        elif name == "deck_picker":
            # The decks: the rows before the deck editor's, the sealed pools' and the others.
            decks = []
            for c in items:
                if label_has(c, "edit", "sealed", "promo", "back"):
                    break
                decks.append(c)
            pick = self.rng.choice(decks or items[:1])
        elif name == "duel_setup":
            pick = next((c for c in items if label_is(c, "start")), items[-1])
            # Now and then a setting of the duel is turned first (the opponent, the difficulty,
            # who starts: a list row steps on by a click or its key).
            lists = [c for c in items if c is not pick and not label_is(c, "back")]
            if lists and self.setup_turns < 2 and self.rng.random() < 0.4:
                self.setup_turns += 1
                pick = self.rng.choice(lists)
        elif name == "pause":
            if self.want_concede and self.concede_turn is not None and self.turns >= self.concede_turn:
                pick = next((c for c in items if label_is(c, "concede")), None)
            if pick is None:
                pick = next((c for c in items if label_is(c, "resume")), items[0])
                self.event("resume")
        elif name.startswith("dlg_confirm") or "confirm" in name:
            yes = next((c for c in items if label_is(c, "yes")), None)
            no = next((c for c in items if label_is(c, "no")), None)
            pick = yes if (self.want_concede and self.concede_turn is not None and self.turns >= self.concede_turn) else no
            pick = pick or items[0]
            if pick is yes and yes is not None:
                self.conceded = True
        elif name.startswith("dlg_profile_ui_profile_needed"):
            # No profile signed in: the duel goes on without saving its record.
            pick = next((c for c in items if label_has(c, "without")), items[-1])
        elif "end_game" in screen or "gameover" in name:
            self.duel_ended = True
            pick = next((c for c in items if label_has(c, "continue", "menu", "ok", "back")), items[0])
        else:
            # A screen off the way to a duel: back.
            pick = next((c for c in items if label_has(c, "back", "no", "cancel")), items[-1])
        self.choose_item(q, pick)

    # ---- the duel -----------------------------------------------------------------------------------

    def choices_of(self, q, kind=None, zone=None, side=None, flag=None, noflag=None):
        out = []
        for c in q["choices"]:
            if kind and c["kind"] != kind:
                continue
            if zone and c.get("zone") != zone:
                continue
            if side and c.get("side") != side:
                continue
            if flag and flag not in c.get("flags", []):
                continue
            if noflag and noflag in c.get("flags", []):
                continue
            out.append(c)
        return out

    def safe_point(self, q, c):
        """A point of the choice (its "at", else one of its "pts", else its centre) off the
        status screen's items: Concede and Pause lie over the hand there and take a click first
        (a fault of the status screen, mended elsewhere), so the driver clicks the part of a card
        they leave free. None when no point of it is free."""
        points = [tuple(c["at"])] if "at" in c else []
        points += [tuple(p) for p in c.get("pts", [])]
        if not points:
            points = [centre(c)]
        items = [i for i in q["choices"] if i["kind"] == "item" and i is not c]
        free = [p for p in points
                if not any(i["x"] <= p[0] <= i["x"] + i["w"] and i["y"] <= p[1] <= i["y"] + i["h"] for i in items)]
        if len(free) < len(points) and c["kind"] != "item":
            self.worked_around["clicked beside the status screen's items"] = \
                self.worked_around.get("clicked beside the status screen's items", 0) + 1
        return free[0] if free else None

    def pick(self, options):
        options = [o for o in options if o is not None]
        return self.rng.choice(options) if options else None

    def duel_click(self, q, c, button=1, double=False, answers=False, what=None):
        point = self.safe_point(q, c)
        if point is None:
            self.worked_around["no free point to click"] = self.worked_around.get("no free point to click", 0) + 1
            return None
        return self.click_choice(q, c, button, double, answers, what, point)

    # The keyboard's own key for ending each step the continue button ends (the controls file's):
    # the main phase, the attack and block declarations (with something declared, or nothing).
    STEP_KEYS = {"main": ("FLOW_FINISH_MAIN", "FLOW_FINISH_MAIN"),
                 "attack": ("FLOW_FINISHED_DECLARING_ATTACKERS", "FLOW_SKIP_ATTACKING"),
                 "block": ("FLOW_FINISHED_DECLARING_BLOCKERS", "FLOW_SKIP_BLOCKING")}

    def cont(self, q, declared=None, answers=True):
        """The continue button in mouse mode; in keyboard mode the step's own key (the main
        phase's end, the declaration finished or skipped) where the step has one, else the
        continue key: passes the step or ends the declaration. While the person is only waiting
        (the other side acts) a press may change nothing (answers=False)."""
        if self.args.mode == "mouse":
            hud = next((c for c in q["choices"] if c["id"] == "hud:continue"), None)
            if hud:
                return self.duel_click(q, hud, answers=answers, what="continue button")
            return None
        kind = q["prompt"]["kind"]
        if kind in self.STEP_KEYS and facts(q).get("active") == ("you" if kind != "block" else "opponent"):
            control = self.STEP_KEYS[kind][0 if declared or kind == "main" else 1]
            if self.keys(control):
                self.event("key " + control)
                return self.key_choice(q, control, answers=answers, what="step key " + control)
        return self.key_choice(q, "FLOW_CONTINUE", answers=answers, what="continue key")

    def event(self, name):
        self.events[name] = self.events.get(name, 0) + 1

    def zone_now(self, card_id):
        """Where a card is once the screen has settled after an input (None: not shown)."""
        q = self.settle(0.4, 6)
        c = next((c for c in (q or {}).get("choices", []) if c["id"] == card_id), None)
        return c.get("zone") if c else None

    def pause(self, q, what):
        """The pause menu: the duel's menu button by the mouse, the start key by the keyboard."""
        if self.args.mode == "mouse":
            item = next((c for c in self.choices_of(q, "item") if label_has(c, "pause", "menu")), None)
            if item:
                return self.click_choice(q, item, answers=True, what=what + " (Pause)")
            return None
        return self.key_choice(q, "START_BUTTON", answers=True, what=what)

    def box_button(self, q, *words):
        for c in self.choices_of(q, "box_button"):
            if "inactive" in c.get("flags", []):
                continue
            if not words or label_has(c, *words):
                return c
        return None

    def table_choose(self, q, c, play_control="FLOW_PLAY", double=False):
        """A card (or a player's pile) chosen: by a click on it, or the reticule moved onto it by
        the keys and the play key pressed."""
        if self.args.mode == "mouse":
            return self.duel_click(q, c, double=double, answers=False)
        hand = c.get("zone") == "hand"
        if not self.focus_to(q, c, "GAME_KBD_UP", "GAME_KBD_DOWN", "GAME_KBD_LEFT", "GAME_KBD_RIGHT", limit=10):
            if hand:
                return None
        return self.key_choice(self.seen.question, play_control, answers=False, what="%s on %s" % (play_control, c["id"]))

    def duel_step(self, q):
        p = q["prompt"]["kind"]
        f = facts(q)
        self.duel_started = True
        try:
            self.turns = max(self.turns, int(f.get("turn", "0")))
        except ValueError:
            pass
        if f.get("step") == "combat_damage" or self.seen.saw_damage:
            self.first_damage = True
        if self.args.until == "damage" and self.first_damage:
            self.result = "first_damage"
            raise StopIteration
        if self.args.until == "quiet" and p == "main" and self.turns >= self.args.quiet_turn:
            self.quiet_window()
            raise StopIteration
        mouse = self.args.mode == "mouse"
        # Conceding: through the pause menu (its question then).
        if self.want_concede and self.turns >= self.concede_turn and not self.conceded and p not in ("duel_over", "mulligan"):
            self.pause(q, "pause to concede")
            return
        if p in ("wait", "duel_over"):
            # A question that stands still for seconds while the continue button shows is the
            # person's to pass (a stop the prompt's kind does not name).
            # While the HUD says a computer player is thinking the wait is its, not the person's.
            idle = time.monotonic() - self.seen.question_at
            thinking = any(c["kind"] == "panel" and "Thinking" in c.get("label", "") for c in q["choices"])
            if p == "wait" and idle > 5.0 and not thinking and (not mouse or any(c["id"] == "hud:continue" for c in q["choices"])):
                # Nothing asked: a stall the game's watchdog reports is the hang, not the press.
                self.cont(q, answers=False)
                return
            time.sleep(0.2)
            return
        if p == "mulligan":
            hand = int(f.get("hand", "7"))
            # As a person would: a hand of seven with too few or too many lands goes back most
            # times (a duel without lands passes the person's turns and shows little).
            lands = len(self.choices_of(q, "card", zone="hand", side="you", flag="land"))
            shown = len(self.choices_of(q, "card", zone="hand", side="you"))
            poor = shown >= 6 and (lands < 2 or lands > shown - 2)
            keep = self.rng.random() < (0.15 if poor and hand >= 6 else 0.75 if hand >= 7 else 1.0 if hand <= 5 else 0.9)
            if mouse:
                b = self.box_button(q, "keep") if keep else self.box_button(q, "mulligan")
                if b:
                    if self.duel_click(q, b, answers=True, what=("keep" if keep else "mulligan") + " button") is not None:
                        self.event("keep" if keep else "mulligan")
                    return
            if self.key_choice(q, "MB_CONFIRM" if keep else "MB_MULLIGAN", answers=True,
                               what="keep" if keep else "mulligan") is not None:
                self.event("keep" if keep else "mulligan")
            return
        # The tries on one hint box (its text and the box the buttons belong to): a hint box that
        # comes again (the same text in a new box) is tried again.
        hint_box = None
        if p == "hint":
            ids = [c["id"].split(":", 1)[0] for c in self.choices_of(q, "box_button") if c["id"].startswith("hint")]
            hint_box = (q["prompt"].get("text"), ids[0] if ids else None)
        if hint_box != self.hint_box:
            self.hint_box = hint_box
            self.hint_tries = 0
        if p == "hint" and self.hint_tries >= 2:
            # The hint box took no input (it keeps the seat's keys and its buttons take no click:
            # a fault of the hint box's input, mended elsewhere): the question under it is answered.
            self.worked_around["hint box took no input"] = self.worked_around.get("hint box took no input", 0) + 1
            p = f.get("under", "wait")
            if not mouse and time.monotonic() - self.seen.question_at > 20 and self.concede_turn != 0:
                # The keys stay the hint box's while it shows (a fault of the hint box's input,
                # mended elsewhere) and nothing has changed for 20 s: the pause menu, which still
                # takes the keys, gives the duel up.
                self.worked_around["keys dead under the hint box: conceded"] = 1
                self.want_concede = True
                self.concede_turn = 0
        if p == "hint":
            self.hint_tries += 1
            dont = self.box_button(q, "again", "show")
            close = self.box_button(q, "close", "ok", "continue")
            if mouse and (dont or close):
                b = dont if (dont and self.rng.random() < 0.3) else (close or dont)
                if self.duel_click(q, b, answers=True, what="hint box button " + b["label"]) is not None and \
                        (self.settle(0.4, 5) or {}).get("prompt", {}).get("kind") != "hint":
                    self.event("hint_dont_show" if b is dont else "hint_closed")
                return
            if not mouse:
                roll = self.rng.random()
                control = "FLOW_DONT_SHOW_AGAIN" if roll < 0.25 else "FLOW_CONTINUE" if roll < 0.7 else "MB_CONFIRM"
                if self.key_choice(q, control, answers=True, what="hint: " + control) is not None and \
                        (self.settle(0.4, 5) or {}).get("prompt", {}).get("kind") != "hint":
                    self.event("hint_dont_show" if control == "FLOW_DONT_SHOW_AGAIN" else "hint_closed")
                return
            # No way to close it here: what lies under it is answered instead.
            p = f.get("under", "wait")
        if p == "context_menu":
            entries = self.choices_of(q, "menu_entry")
            self.event("context_menu")
            free = [e for e in entries if self.safe_point(q, e) is not None] if mouse else entries
            if mouse and not free:
                # Every entry lies under the status screen's items: a click beside the menu, on
                # the table's free edge, puts it away.
                self.worked_around["context menu put away: its entries under the status screen"] = \
                    self.worked_around.get("context menu put away: its entries under the status screen", 0) + 1
                self.click_choice(q, {"id": "table edge", "kind": "spot", "x": 40, "y": 300, "w": 40, "h": 60},
                                  answers=True, what="click beside the context menu")
                return
            if free and self.rng.random() < 0.8:
                e = self.pick(free)
                self.event("context_entry")
                if mouse:
                    self.duel_click(q, e, answers=True)
                else:
                    self.focus_to(q, e, "CONTEXT_MENU_UP", "CONTEXT_MENU_DOWN")
                    self.key_choice(self.seen.question, "CONTEXT_MENU_SELECT", answers=True)
            elif mouse:
                self.click_choice(q, {"id": "table edge", "kind": "spot", "x": 40, "y": 300, "w": 40, "h": 60},
                                  answers=True, what="click beside the context menu")
            else:
                self.key_choice(q, "CONTEXT_MENU_CLOSE", answers=True)
            return
        if p == "zoom":
            self.event("zoom")
            if mouse:
                # The wheel down over the hand zooms out.
                hand = self.choices_of(q, "card", zone="hand", side="you")
                spot = self.pick(hand) or {"x": 600, "y": 600, "w": 80, "h": 80}
                self.duel_click(q, spot, button=5, answers=True, what="wheel down (zoom out)")
                return
            self.key_choice(q, "FLOW_ZOOM_OUT", answers=True, what="zoom out")
            return
        if p == "damage_order":
            self.assign_damage(q)
            return
        if p in ("question", "box"):
            self.event(p)
            rows = self.choices_of(q, "box_choice")
            buttons = [b for b in self.choices_of(q, "box_button") if "inactive" not in b.get("flags", [])]
            if mouse:
                # A row is clicked first; a question whose rows never show as picked (a value to
                # set, as an X cost's) is answered by its button after two clicks on them.
                asked = (q["prompt"].get("text", ""), facts(q).get("turn"))
                clicks = self.row_clicks.get(asked, 0)
                if rows and not any("picked" in r.get("flags", []) for r in rows) and clicks < 2:
                    self.row_clicks[asked] = clicks + 1
                    self.duel_click(q, self.pick(rows), answers=False)
                    return
                done = self.box_button(q, "done", "ok", "confirm", "finish") or self.pick(buttons)
                if done:
                    self.duel_click(q, done, answers=True)
                    return
                if p == "damage_order":
                    self.cont(q)
                    return
            if rows and not any("picked" in r.get("flags", []) for r in rows):
                self.key_choice(q, self.rng.choice(["MB_DOWN", "MB_UP"]), answers=False)
                self.key_choice(self.seen.question, "MB_CONFIRM", answers=False)
                return
            self.key_choice(q, "MB_CONFIRM" if p != "damage_order" else self.rng.choice(["MB_CONFIRM", "MB_FINISH_SELECTION"]),
                            answers=True)
            return
        if p == "payment":
            # A land clicked that stayed untapped does not pay this cost (its colour): it is not
            # chosen again for the same spell; with none left the payment is given up.
            spell = next((c["id"] for c in q["choices"] if c.get("zone") == "stack"), None)
            refused = self.refused_lands.setdefault((f.get("turn"), spell), {})
            lands = self.choices_of(q, "card", zone="battlefield", side="you", flag="land", noflag="tapped")
            # A land is tried twice (a click may miss it where the hand's cards lie over it).
            lands = [c for c in lands if refused.get(c["id"], 0) < 2]
            if lands:
                self.event("payment_tap")
                land = self.pick(lands)
                self.table_choose(q, land, "FLOW_PLAY")
                after = self.settle(0.4, 6) or {}
                if "tapped" not in next((c.get("flags", []) for c in after.get("choices", []) if c["id"] == land["id"]),
                                        ["tapped"]):
                    refused[land["id"]] = refused.get(land["id"], 0) + 1
                    # What the person saw where the land was chosen: the land, the point, what lay
                    # over it and the payment still open (or not).
                    point = self.safe_point(q, land) if mouse else None
                    over = [c["id"] for c in q["choices"] if point and c is not land and c["kind"] != "panel" and
                            c["x"] <= point[0] <= c["x"] + c["w"] and c["y"] <= point[1] <= c["y"] + c["h"]]
                    self.missed_taps.append({"t": round(time.monotonic() - self.started, 1), "turn": f.get("turn"),
                                             "spell": spell, "land": land["id"], "label": land.get("label"),
                                             "point": point, "over": over,
                                             "after": after.get("prompt", {}).get("kind"),
                                             "legend": facts(after).get("legend")})
            else:
                self.worked_around["payment given up: no land left that pays"] = \
                    self.worked_around.get("payment given up: no land left that pays", 0) + 1
                # The rest paid from the lands the rules choose (a plain cast is not backed out
                # of): the continue button by the mouse, finishing the selection by the keys.
                if mouse:
                    self.cont(q)
                else:
                    self.key_choice(q, "MB_FINISH_SELECTION", answers=True)
            return
        if p == "target":
            targets = [c for c in q["choices"] if "target" in c.get("flags", [])]
            if targets:
                players = [c for c in targets if c["kind"] == "player"]
                # A player most times the question offers one (few spells offer players, most
                # offer creatures only).
                t = self.pick(players) if players and self.rng.random() < 0.8 else self.pick(targets)
                what = ("target_player" if t["kind"] == "player" else
                        "target_creature" if "creature" in t.get("flags", []) else "target_other")
                self.event(what)
                self.table_choose(q, t, "FLOW_PLAY")
                after = self.settle(0.4, 6) or {}
                if after.get("prompt", {}).get("kind") != "target" or after.get("prompt", {}).get("text") != q["prompt"].get("text"):
                    self.event(what + "_answered")
            else:
                self.key_choice(q, "FLOW_CANCEL_QUERY", answers=True)
            return
        if p == "attack":
            ready = self.choices_of(q, "card", zone="battlefield", side="you", flag="creature", noflag="tapped")
            ready = [c for c in ready if "sick" not in c.get("flags", []) and "attacking" not in c.get("flags", [])]
            theirs = self.choices_of(q, "card", zone="battlefield", side="opponent", flag="creature", noflag="tapped")
            powers = sorted((self.figure(c, "power") for c in theirs), reverse=True)
            toughs = sorted((self.figure(c, "toughness") for c in theirs), reverse=True)
            bait = [c for c in ready if len(theirs) >= 2 and powers[0] < self.figure(c, "toughness") <= powers[0] + powers[1]]
            # Bait the computer would block with two and lose neither: it hits softer than the
            # second toughest of their creatures (a gang block that costs a blocker is rarely made).
            safe = [c for c in bait if self.figure(c, "power") < toughs[1]]
            if ready and self.attackers_this_step == 0 and len(theirs) >= 2 and self.rng.random() < (0.9 if safe else 0.7):
                # Into a board where two of the computer's creatures could block one attacker
                # together: the creature two of theirs would kill but one would not (one that
                # would kill neither first), else the toughest, attacks alone.
                c = self.pick(safe) or self.pick(bait) or max(ready, key=lambda c: self.figure(c, "toughness"))
                self.attackers_this_step = 3
                self.event("attack_into_two")
                self.table_choose(q, c, "FLOW_DECLARE_ATTACKER")
                return
            if ready and self.attackers_this_step < 3 and self.rng.random() < 0.6:
                self.attackers_this_step += 1
                if not mouse and self.attackers_this_step == 1 and self.rng.random() < 0.3:
                    # Every creature at once (the attack-all key).
                    self.key_choice(q, "FLOW_ATTACK_ALL", answers=False, what="attack all")
                    return
                c = self.pick(ready)
                self.table_choose(q, c, "FLOW_DECLARE_ATTACKER")
                return
            attacking = self.choices_of(q, "card", zone="battlefield", side="you", flag="attacking")
            if self.cont(q, declared=bool(attacking)) is not None:
                self.event("attack_some" if attacking else "attack_none")
            self.attackers_this_step = 0
            return
        if p == "block":
            mine = self.choices_of(q, "card", zone="battlefield", side="you", flag="creature", noflag="tapped")
            mine = [c for c in mine if "blocking" not in c.get("flags", [])]
            attackers = self.choices_of(q, "card", zone="battlefield", side="opponent", flag="attacking")
            blocked = [c for c in attackers if self.blocks.get(c["id"])]
            # A person whose reticule twice did not reach the attacker wanted stops blocking
            # this step (the keys walk the table blind where no choice is marked focused).
            if mine and attackers and self.block_misses < 2 and \
                    self.rng.random() < (0.9 if blocked else 0.8 if len(mine) >= 2 else 0.65):
                blocker = self.pick(mine)
                self.table_choose(q, blocker, "FLOW_DECLARE_BLOCKER")
                a = self.settle(0.3, 5)
                attackers = self.choices_of(a, "card", zone="battlefield", side="opponent", flag="attacking")
                if attackers:
                    # Mostly onto an attacker blocked already: two creatures on one attacker.
                    blocked = [c for c in attackers if self.blocks.get(c["id"])]
                    at = self.pick(blocked) if blocked and self.rng.random() < 0.85 else self.pick(attackers)
                    if not mouse and not self.focus_to(a, at, "GAME_KBD_UP", "GAME_KBD_DOWN", "GAME_KBD_LEFT",
                                                       "GAME_KBD_RIGHT", limit=10):
                        # Not reached: the blocker waiting for its attacker is let go.
                        self.block_misses += 1
                        self.worked_around["block given up: the keys did not reach the attacker"] = \
                            self.worked_around.get("block given up: the keys did not reach the attacker", 0) + 1
                        self.key_choice(self.seen.question, "FLOW_CANCEL_BLOCK", answers=False, what="cancel block")
                        return
                    self.table_choose(a, at, "FLOW_CHOOSE_BLOCKER")
                    after = self.settle(0.3, 5) or {}
                    if "blocking" in next((c.get("flags", []) for c in after.get("choices", []) if c["id"] == blocker["id"]), []):
                        self.blocks[at["id"]] = self.blocks.get(at["id"], 0) + 1
                    else:
                        # The block was refused (a creature that cannot block that attacker: a
                        # flier, say): a person tries another once, then lets the step go.
                        self.block_misses += 1
                        self.worked_around["block refused: the blocker is not blocking"] = \
                            self.worked_around.get("block refused: the blocker is not blocking", 0) + 1
                return
            blocking = self.choices_of(q, "card", zone="battlefield", side="you", flag="blocking")
            if self.cont(q, declared=bool(blocking)) is not None:
                self.event("block_none" if not blocking else "block_two" if any(n >= 2 for n in self.blocks.values())
                           else "block_one")
            self.blocks = {}
            self.block_misses = 0
            return
        if p in ("main", "respond"):
            hand = self.choices_of(q, "card", zone="hand", side="you")
            turn = f.get("turn")
            # A card that was tried this turn and stayed in the hand (it could not be played now)
            # is not tried again this turn.
            tried = self.tried_plays.setdefault(turn, set())
            lands = [c for c in hand if "land" in c.get("flags", [])]
            spells = [c for c in hand if "land" not in c.get("flags", []) and c["id"] not in tried]
            creatures = [c for c in spells if "creature" in c.get("flags", [])]
            table = self.choices_of(q, "card", zone="battlefield")
            roll = self.rng.random()
            # The side looks (zoom, the card's menu, the pause menu) grow rarer once each was met
            # often: the duel's own plays come first.
            looks = sum(self.events.get(k, 0) for k in ("zoom", "context_menu", "pause"))
            look_share = 0.12 if looks < 12 else 0.04
            if p == "main" and lands and self.land_turn != turn and roll < 0.85:
                c = self.pick(lands)
                self.table_choose(q, c, double=mouse and self.rng.random() < 0.75)
                if self.zone_now(c["id"]) == "battlefield":
                    self.event("land_played")
                    self.land_turn = turn
                else:
                    tried.add(c["id"])
            elif spells and roll < 0.85 - look_share:
                # By the mouse mostly a double-click (plays it); a single click opens its menu.
                # Creatures first: the board they make is what attacks and blocks.
                c = self.pick(creatures) if creatures and self.rng.random() < 0.7 else self.pick(spells)
                self.table_choose(q, c, double=mouse and self.rng.random() < 0.75)
                if self.zone_now(c["id"]) in ("stack", "battlefield") or self.seen.question["prompt"]["kind"] in \
                        ("target", "payment", "question", "box"):
                    self.event("creature_spell" if "creature" in c.get("flags", []) else "spell")
                else:
                    tried.add(c["id"])
            elif (table or hand) and self.rng.random() < look_share * 2 and (mouse or "zoom" not in self.avoid):
                if mouse:
                    if hand and self.rng.random() < 0.4:
                        c = self.pick(hand)
                        self.duel_click(q, c, button=4, answers=True, what="wheel up (zoom) on " + c["id"])
                    else:
                        c = self.pick(table or hand)
                        self.duel_click(q, c, button=3, answers=True, what="context menu of " + c["id"])
                elif self.rng.random() < 0.4:
                    # The card's menu by its key.
                    self.table_choose(q, self.pick(table or hand), "GAME_X")
                else:
                    self.table_choose(q, self.pick(table or hand), "FLOW_ZOOM_IN")
            elif self.rng.random() < look_share / 2:
                if self.pause(q, "pause") is not None:
                    self.event("pause")
            else:
                self.attackers_this_step = 0
                self.cont(q)
            return
        time.sleep(0.2)

    # ---- the damage assignment of a gang-blocked attacker ------------------------------------------

    @staticmethod
    def figure(c, name):
        """A creature's power or toughness as its card shows it (the observe line's flag)."""
        for flag in c.get("flags", []):
            if flag.startswith(name + "="):
                try:
                    return int(flag.split("=", 1)[1])
                except ValueError:
                    return 0
        return 0

    @staticmethod
    def card_damage(c):
        for flag in c.get("flags", []):
            if flag.startswith("damage="):
                return int(flag.split("=", 1)[1])
        return 0

    def assign_damage(self, q):
        """The person deals its attacker's damage out among its blockers by a plan drawn by the
        seed: by clicks on the blockers (a point each) or by the keys (left and right pick the
        blocker, up gives it a point), then done (the return key, or the continue button once
        every point lies). The plan and the blockers' damage before are kept to check what the
        rules mark afterwards."""
        f = facts(q)
        shares = {}
        for part in (f.get("assigned") or "").split(","):
            if "=" in part:
                cid, amount = part.rsplit("=", 1)
                shares[cid] = int(amount)
        left = int(f.get("damage_left", "0") or 0)
        ids = list(shares)
        if not ids:
            self.cont(q)
            return
        # A point given is seen in the points left before the next is decided: the line that
        # follows a click may be the pointer's own (its motion onto the blocker), read before the
        # click lands; a second point given on it would go to the same blocker again.
        pending = self.assignment.get("given_at_left") if self.assignment else None
        if pending is not None:
            if left >= pending[0] and time.monotonic() < pending[1]:
                time.sleep(0.1)
                return
            self.assignment["given_at_left"] = None
        if self.assignment is None or set(self.assignment["plan"]) != set(ids):
            total = left + sum(shares.values())
            plan = {cid: 0 for cid in ids}
            if self.rng.random() < 0.3:
                plan[self.rng.choice(ids)] = total  # all on one
            else:
                for _ in range(total):
                    plan[self.rng.choice(ids)] += 1
            cards = {c["id"]: c for c in q["choices"] if c["kind"] == "card"}
            self.assignment = {"plan": plan, "before": {cid: self.card_damage(cards[cid]) if cid in cards else 0
                                                        for cid in ids}}
            self.event("damage_order")
        plan = self.assignment["plan"]
        mouse = self.args.mode == "mouse"
        # Points taken back first (none: the panel starts from nothing), then given.
        want = next((cid for cid in ids if shares[cid] < plan[cid]), None)
        if want is not None and left > 0:
            if mouse:
                c = next((c for c in q["choices"] if c["id"] == want), None)
                if c is not None:
                    self.assignment["given_at_left"] = (left, time.monotonic() + 2.0)
                    self.duel_click(q, c, answers=True, what="a point on " + want)
                    return
            else:
                picked = f.get("picked")
                if picked != want:
                    at, to = ids.index(picked) if picked in ids else 0, ids.index(want)
                    self.key_choice(q, "MB_RIGHT" if (to - at) % len(ids) <= len(ids) // 2 else "MB_LEFT", answers=True,
                                    what="pick " + want)
                    return
                self.assignment["given_at_left"] = (left, time.monotonic() + 2.0)
                self.key_choice(q, "FLOW_ASSIGN_DAMAGE", answers=True, what="a point on " + want)
                return
        if left == 0:
            # The plan stays until the damage step is over: a second pass here (the done press's
            # answer not read yet) must not draw another plan to check the marked damage by.
            self.assign_check = dict(self.assignment)
        if mouse:
            done = next((c for c in q["choices"] if c["id"] == "spot:83"), None)
            if done is not None:
                self.duel_click(q, done, answers=True, what="done (assignment)")
            else:
                self.cont(q)
        else:
            self.key_choice(q, "FLOW_END_DAMAGE_ASSIGNMENT" if left == 0 else "FLOW_CONTINUE", answers=True,
                            what="end the assignment")

    def check_assignment(self, record):
        """Once the damage step is over: each blocker still on the table carries the damage it
        had plus the person's share of it (a blocker gone died of it)."""
        check = self.assign_check
        f = record.get("facts", {})
        if not check or f.get("step") == "combat_damage" or record.get("prompt", {}).get("kind") == "damage_order":
            return
        self.assign_check = None
        self.assignment = None
        cards = {c["id"]: c for c in record.get("choices", []) if c.get("kind") == "card" and c.get("zone") == "battlefield"}
        for cid, amount in check["plan"].items():
            if cid not in cards:
                self.assign_results["died"] += 1
                continue
            self.assign_results["checked"] += 1
            got = self.card_damage(cards[cid]) - check["before"].get(cid, 0)
            if got != amount:
                self.assign_results["mismatch"].append({"card": cid, "assigned": amount, "marked": got,
                                                        "turn": f.get("turn")})

    # ---- the loop -------------------------------------------------------------------------------

    CHECKED = re.compile(r"render: checked: (\d+) kept captures of tracked trees came to their lumps, (\d+) of them told "
                         r"no change, (\d+) untold changes, (\d+) told changes")

    def checked_counts(self):
        """The last checked-run line of the log: kept captures of the tracked trees that came to
        their lumps, those whose tree told no change, untold changes, told changes none of the
        view's lumps showed; None before the first."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                found = self.CHECKED.findall(f.read())
        except FileNotFoundError:
            return None
        return tuple(int(n) for n in found[-1]) if found else None

    def question_seq(self):
        """The sequence number of the question on screen, from the observe file's last beat."""
        try:
            with open(self.observe, "rb") as f:
                f.seek(0, os.SEEK_END)
                f.seek(max(0, f.tell() - 4096))
                tail = f.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return None
        found = re.findall(r'"seq":(\d+)', tail)
        return int(found[-1]) if found else None

    def quiet_window(self):
        """The person's main-phase question stands and nothing is put in. Once the screen has
        settled (the same question for 5 s: a hint box the game raises on its own counts as a new
        one, and the window starts again after it), at least --quiet-frames more kept captures of
        the duel's view must each find its tree unchanged, and none may find an untold change.
        The program says its checked counts every 100 captures (BRANNOC_CHECK_TOLD_TREES=1, which
        this mode sets)."""
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            seq = self.question_seq()
            time.sleep(5)
            if seq is None or self.question_seq() != seq:
                continue
            first = last = self.checked_counts()
            while first is not None and time.monotonic() < deadline and self.question_seq() == seq:
                time.sleep(0.5)
                last = self.checked_counts()
                if last[0] - first[0] >= self.args.quiet_frames:
                    break
            if first is None or self.question_seq() != seq or last[0] - first[0] < self.args.quiet_frames:
                continue  # another question came: settle again
            tries, unchanged, untold, unseen = (b - a for a, b in zip(first, last))
            self.quiet = {"captures": tries, "told_no_change": unchanged, "untold_changes": untold,
                          "told_unseen": unseen, "frames_from": first[0], "frames_to": last[0], "question": seq}
            if unchanged != tries or untold:
                self.result = "quiet_told"
                self.reason = "in the quiet window %d of %d kept captures found their tree told a change, %d untold changes" % (
                    tries - unchanged, tries, untold)
            else:
                self.result = "quiet"
            return
        self.result = "quiet_short"
        self.reason = "no quiet window of %d kept captures came within 300 s" % self.args.quiet_frames

    def play(self):
        deadline = self.started + self.args.timeout
        while time.monotonic() < deadline:
            q = self.settle()
            if self.x.window == 0 or not self.x.find_window():
                self.x.find_window()
                if not self.x.window:
                    time.sleep(0.2)
                    continue
            if q is None:
                continue
            self.screens[q["screen"]] = self.screens.get(q["screen"], 0) + 1
            kind = q["prompt"]["kind"]
            if kind != self.last_kind or kind not in ("wait",):
                self.prompts[kind] = self.prompts.get(kind, 0) + (1 if kind != self.last_kind else 0)
            self.last_kind = kind
            if len(self.unanswered) >= 2 and self.unanswered[-1]["kind"] == self.unanswered[-2]["kind"] and \
                    self.unanswered[-1]["kind"] != "hint" and \
                    self.unanswered[-1]["t"] - self.unanswered[-2]["t"] < 30:
                raise Hang("the question \"%s\" did not answer two inputs in a row" % kind)
            try:
                if kind == "menu" or kind == "none":
                    self.menu_step(q)
                else:
                    self.duel_step(q)
            except StopIteration:
                if self.result in ("unfinished", "ended"):
                    self.result = "conceded" if self.conceded else ("ended" if self.duel_ended else "stopped")
                return
        self.result = "timeout"
        self.reason = "the run did not end within %d s" % self.args.timeout

    def outcome(self):
        text = self.log_text()
        m = re.findall(r"duel result: code (-?\d+), picture \"([^\"]*)\"", text)
        if m:
            return m[-1][1] or m[-1][0]
        return ""

    def script_log(self):
        try:
            with open(os.path.join(self.home, "state", "Brannoc", "SCRIPT_LOG.TXT"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def error_lines(self):
        lines = []
        for line in self.script_log().splitlines():
            if "error" in line.lower():
                lines.append("SCRIPT_LOG: " + line)
        for line in self.log_text().splitlines():
            low = line.lower()
            if (line.startswith("Brannoc:") and not ("playing offline" in low or "storefront" in low)) or \
                    "error" in low or "assert" in low or "has not moved" in low or "sanitizer" in low:
                lines.append(line)
        return lines

    def frame_figures(self):
        """The duel's frame time from the beat lines (one every 30 frames, the program's clock):
        the mean frame of each run of beats in a row, its median, 90th percentile and worst. A
        beat window's mean, not single frames: a frame slower than its window's others is hidden."""
        beats = self.seen.beats if self.seen else []
        windows = sorted(1000.0 * (t2 - t1) / (f2 - f1) for (f1, t1), (f2, t2) in zip(beats, beats[1:])
                         if f2 > f1 and t2 >= t1 and f2 - f1 <= 60)
        if not windows:
            return {"windows": 0}
        return {"windows": len(windows), "median_ms": round(statistics.median(windows), 1),
                "p90_ms": round(windows[min(len(windows) - 1, int(0.9 * len(windows)))], 1),
                "worst_ms": round(windows[-1], 1)}

    def report(self):
        waits = [w for _, w in self.waits]
        return {
            "seed": self.args.seed, "mode": self.args.mode, "result": self.result, "reason": self.reason,
            "outcome": self.outcome(), "turns": self.turns, "conceded": self.conceded,
            "screens": self.screens, "prompts": self.prompts, "choices_made": len(self.choices),
            "clicks": self.clicks, "key_presses": self.key_presses,
            "frames": self.seen.frame if self.seen else 0, "duel_frame_ms": self.frame_figures(),
            "input_to_change": {"count": len(waits), "median": round(statistics.median(waits), 3) if waits else None,
                                "worst": round(max(waits), 3) if waits else None,
                                "all": [round(w, 3) for w in waits]},
            "unanswered": self.unanswered, "late": self.late, "hang": self.hung, "errors": self.error_lines(),
            "seconds": round(time.monotonic() - self.started, 1), "choices": self.choices,
            "missed_taps": self.missed_taps,
            "first_damage": self.first_damage, "no_mouse_way": self.no_mouse_way, "worked_around": self.worked_around, "events": self.events,
            "damage_assignments": self.assign_results, "quiet": self.quiet,
        }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--mode", choices=["mouse", "keyboard"], required=True)
    parser.add_argument("--until", choices=["end", "damage", "quiet"], default="end",
                        help="quiet: stop at the person's first main-phase question and give no input while the "
                             "duel's view is checked for changes its tree tells without a move")
    parser.add_argument("--quiet-frames", type=int, default=300, help="kept captures the quiet window checks")
    parser.add_argument("--quiet-turn", type=int, default=1, help="the quiet window opens in this turn or later")
    parser.add_argument("--concede", action="store_true", help="concede through the pause menu in turn 3 to 6")
    parser.add_argument("--campaign", action="store_true",
                        help="the duel is the campaign's first open one (Single Player, Campaign), not one of Play")
    parser.add_argument("--avoid", action="append", default=[], choices=["zoom"],
                        help="never choose this kind at the keyboard (a known fault the run is not about)")
    parser.add_argument("--timeout", type=int, default=900)
    parser.add_argument("--answer-limit", type=float, default=2.0,
                        help="seconds an input's answer is waited for before it counts as unanswered")
    parser.add_argument("--report", help="the report as JSON to this file")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--source", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--program", default=None)
    parser.add_argument("--keep", action="store_true", help="keep the run's folder (the log and the observe file)")
    args = parser.parse_args()
    if args.program is None:
        args.program = os.path.join(args.source, "build", "Brannoc")
    run = Run(args)
    code = 0

    def interrupted(number, frame):
        raise ProgramEnded("the driver was stopped (signal %d)" % number)

    signal.signal(signal.SIGTERM, interrupted)
    try:
        run.start()
        run.play()
    except Hang as hang:
        run.hung = True
        run.result = "hang"
        run.reason = str(hang)
    except ProgramEnded as ended:
        run.result = "program_ended"
        run.reason = str(ended)
    except RuntimeError as error:
        run.result = "error"
        run.reason = str(error)
        code = 2
    finally:
        run.stop()
    report = run.report()
    if report["errors"] and run.result not in ("hang", "error"):
        run.result = report["result"] = "errors"
    if report["damage_assignments"]["mismatch"] and run.result not in ("hang", "error"):
        # The rules marked other damage than the person dealt out.
        run.result = report["result"] = "wrong_damage"
    ok = run.result in ("ended", "conceded", "first_damage", "quiet")
    if not ok and code == 0:
        code = 1
    text = json.dumps(report, indent=1)
    if args.report:
        with open(args.report, "w") as out:
            out.write(text + "\n")
    waits = report["input_to_change"]
    print("playthrough seed %d %s: %s%s, turns %d, prompts %s, inputs %d, input-to-change median %s s worst %s s, "
          "frames %d, errors %d" % (args.seed, args.mode, run.result, (" (" + run.reason + ")") if run.reason else "",
                                    run.turns, json.dumps(run.prompts, sort_keys=True), len(run.choices),
                                    waits["median"], waits["worst"], report["frames"], len(report["errors"])))
    if not ok:
        print(text)
        print("log and observe file kept in " + run.home)
    elif not args.keep:
        shutil.rmtree(run.home, ignore_errors=True)
    else:
        print("log and observe file kept in " + run.home)
    return code


if __name__ == "__main__":
    sys.exit(main())
