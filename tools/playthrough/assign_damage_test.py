#!/usr/bin/env python3
"""assign_damage_test: the driver's damage assignment, played against a stand-in of the observe
file's damage_order questions (no program, no X server). For each mode and many seeds the driver
deals the points out by its plan, the question stays on "nothing left" for one more pass (the done
press's answer not read yet), and the blockers then carry exactly the points dealt: the check
against the marked damage must find every blocker as planned. A second pass that drew another
plan checked the marked damage against that one (mouse 70086: "wrong_damage" where the rules had
marked every point as dealt).

  assign_damage_test.py
"""

import os
import sys
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playthrough  # noqa: E402

BLOCKERS = ["card:11", "card:12", "card:13"]
FAILURES = []


class Stand(playthrough.Run):
    """A run without a program: the question is built from the shares the inputs gave so far."""

    def __init__(self, mode, seed, total):
        self.args = types.SimpleNamespace(mode=mode, seed=seed)
        self.rng = playthrough.random.Random(seed)
        self.assignment = None
        self.assign_check = None
        self.assign_results = {"checked": 0, "died": 0, "mismatch": []}
        self.events = {}
        self.shares = {cid: 0 for cid in BLOCKERS}
        self.picked = 0
        self.total = total
        self.done = 0

    def question(self):
        left = self.total - sum(self.shares.values())
        assigned = ",".join("%s=%d" % (cid, n) for cid, n in self.shares.items())
        return {"screen": "menus.duel.status", "prompt": {"kind": "damage_order", "text": ""},
                "facts": {"step": "combat_damage", "assigned": assigned, "damage_left": str(left),
                          "picked": BLOCKERS[self.picked]},
                "choices": [{"kind": "card", "id": cid, "x": 100 * i, "y": 100, "w": 50, "h": 50, "zone": "battlefield",
                             "flags": ["creature"]} for i, cid in enumerate(BLOCKERS)]}

    def give(self, cid):
        if sum(self.shares.values()) < self.total:
            self.shares[cid] += 1

    def duel_click(self, q, c, button=1, double=False, answers=False, what=None):
        if c["id"] in self.shares:
            self.give(c["id"])
        else:
            self.done += 1

    def key_choice(self, q, control, answers=True, what=None):
        if control == "MB_RIGHT":
            self.picked = (self.picked + 1) % len(BLOCKERS)
        elif control == "MB_LEFT":
            self.picked = (self.picked - 1) % len(BLOCKERS)
        elif control == "FLOW_ASSIGN_DAMAGE":
            self.give(BLOCKERS[self.picked])
        else:
            self.done += 1

    def cont(self, q, declared=None, answers=True):
        self.done += 1


def play(mode, seed, total):
    run = Stand(mode, seed, total)
    for _ in range(60):
        if run.done >= 2:
            break
        # A point given is seen at once here: the pending wait on the points left never holds.
        if run.assignment:
            run.assignment["given_at_left"] = None
        run.assign_damage(run.question())
    if run.done < 2:
        FAILURES.append("%s seed %d: the assignment never ended (shares %s)" % (mode, seed, run.shares))
        return
    # The step after: each blocker marked with the points it was dealt (none died).
    after = {"prompt": {"kind": "wait"}, "facts": {"step": "end_of_combat"},
             "choices": [{"kind": "card", "id": cid, "zone": "battlefield",
                          "flags": ["creature"] + (["damage=%d" % n] if n else [])} for cid, n in run.shares.items()]}
    run.check_assignment(after)
    if run.assign_results["mismatch"] or run.assign_results["checked"] != len(BLOCKERS):
        FAILURES.append("%s seed %d: dealt %s, checked %s" % (mode, seed, run.shares, run.assign_results))
    if run.assignment is not None:
        FAILURES.append("%s seed %d: the plan outlived the damage step" % (mode, seed))


def main():
    for mode in ("mouse", "keyboard"):
        for seed in range(40):
            play(mode, seed, total=3 + seed % 3)
    for failure in FAILURES:
        print("FAIL: " + failure)
    print("assign_damage_test: %d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
