#!/usr/bin/env python3
"""table: the playthrough reports of a batch as a table (seed, mode, result, turns, prompts met,
how many of the items a batch must meet the run met, input-to-change median and worst, the
duel's frame time by the beat lines, and a stopped run's reason), the count of each prompt kind
over the batch, and the input-to-change median and worst over all of its inputs and by mode.

  table.py REPORT.json...
"""

import json
import statistics
import sys


# What each whole-duel batch must meet five times at least, by the driver's event names. A
# target counts once the question took it (the question changed after the choice).
WANTED = ["keep", "mulligan", "land_played", "creature_spell", "target_creature_answered", "target_player_answered",
          "question", "payment_tap", "attack_some", "attack_none", "block_one", "block_two", "block_none",
          "damage_order", "hint_closed", "hint_dont_show", "context_menu", "zoom", "pause", "resume"]


def main(paths):
    reports = []
    for path in paths:
        with open(path) as f:
            reports.append(json.load(f))
    reports.sort(key=lambda r: (r["mode"], r["seed"]))
    print("| seed | mode | result | turns | prompts | items met | input-to-change median / worst (s) | "
          "frame median / p90 (ms) | stopped by |")
    print("|---:|---|---|---:|---:|---:|---:|---:|---|")
    kinds = {}
    for r in reports:
        prompts = sum(r["prompts"].values())
        for kind, n in r["prompts"].items():
            kinds[kind] = kinds.get(kind, 0) + n
        outcome = (r.get("outcome") or "").lower()
        side = "lost" if "defeat" in outcome else "won" if "victory" in outcome or "win" in outcome else outcome
        result = r["result"] + (", " + side if side else "")
        worst = r["input_to_change"]["worst"]
        median = r["input_to_change"]["median"]
        met = sum(1 for k in WANTED if r.get("events", {}).get(k, 0) > 0)
        frames = r.get("duel_frame_ms") or {}
        frame = "%.0f / %.0f" % (frames["median_ms"], frames["p90_ms"]) if frames.get("windows") else "-"
        stopped = r["reason"] if r["result"] not in ("ended", "conceded") else ""
        print("| %d | %s | %s | %d | %d | %d | %s / %s | %s | %s |" % (
            r["seed"], r["mode"], result, r["turns"], prompts, met, "%.2f" % median if median is not None else "-",
            "%.2f" % worst if worst is not None else "-", frame, stopped.replace("|", "/")))
    print()
    print("Prompt kinds met (times, over the runs): " +
          ", ".join("%s %d" % (k, kinds[k]) for k in sorted(kinds)))
    events = {}
    for r in reports:
        for kind, n in r.get("events", {}).items():
            events[kind] = events.get(kind, 0) + n
    print("Done in the duels (times, over the runs): " + ", ".join("%s %d" % (k, events[k]) for k in sorted(events)))
    short = [k for k in WANTED if events.get(k, 0) < 5]
    print("Met fewer than 5 times: " + (", ".join("%s %d" % (k, events.get(k, 0)) for k in short) or "none"))
    checked = sum(r.get("damage_assignments", {}).get("checked", 0) for r in reports)
    died = sum(r.get("damage_assignments", {}).get("died", 0) for r in reports)
    wrong = [m for r in reports for m in r.get("damage_assignments", {}).get("mismatch", [])]
    print("Damage assignments: %d blockers checked against the person's shares, %d died of them, %d marked otherwise" %
          (checked, died, len(wrong)))
    conceded = sum(1 for r in reports if r.get("conceded"))
    print("Conceded through the pause menu and its question: %d" % conceded)
    waits = [w for r in reports for w in r["input_to_change"].get("all", [])]
    if waits:
        print("Input to change over %d inputs: median %.3f s, worst %.3f s" %
              (len(waits), statistics.median(waits), max(waits)))
    for mode in sorted({r["mode"] for r in reports}):
        each = [w for r in reports if r["mode"] == mode for w in r["input_to_change"].get("all", [])]
        if each:
            print("Input to change by the %s: %d inputs, median %.3f s, worst %.3f s" %
                  (mode, len(each), statistics.median(each), max(each)))
    missed = sum(len(r.get("missed_taps", [])) for r in reports)
    print("Payment taps that left the land untapped: %d" % missed)
    hangs = [r for r in reports if r["result"] == "hang"]
    errors = sum(len(r["errors"]) for r in reports)
    print("Runs %d, hangs %d, error lines %d" % (len(reports), len(hangs), errors))


if __name__ == "__main__":
    main(sys.argv[1:])
