#!/usr/bin/env python3
"""crawl_parts_test: the keyboard crawl's parts (BRANNOC_CRAWL_PARTS in tests/game/CMakeLists.txt)
must check together what the single walk checks: every place of the main menu taken by a part
(the last one open-ended, so an item added to the menu is not left out), and for the places whose
long runs of rows are shared out, every share 0..N-1 taken. The sharing helpers of crawl.py are
checked on a table of cases too.

  crawl_parts_test.py tests/game/CMakeLists.txt
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crawl  # noqa: E402

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)


def parts_of(cmake_text):
    match = re.search(r"set\(BRANNOC_CRAWL_PARTS((?:\s+\"[^\"]*\")+)\s*\)", cmake_text)
    if not match:
        return None
    parts = []
    for entry in re.findall(r"\"([^\"]*)\"", match.group(1)):
        fields = entry.split("|") + ["", ""]
        parts.append((fields[0], crawl.parse_branches(fields[1]), crawl.parse_rows(fields[2]) if fields[2] else None))
    return parts


def check_helpers():
    # Branches: the places a part takes.
    cases = [("1", [1]), ("2,3", [2, 3]), ("5-", [5, 6, 7, 8, 9]), ("1,4-5", [1, 4, 5]), ("2,7-", [2, 7, 8, 9])]
    for text, want in cases:
        branches = crawl.parse_branches(text)
        got = [p for p in range(1, 10) if crawl.in_branches(branches, p)]
        check(got == want, "branches %r take %s, not %s" % (text, got, want))
    check(crawl.in_branches(None, 42), "no branches given: every place is taken")
    # Rows: of a long run, the others' rows; a short run and items of other sizes are no one's.
    run = [{"id": i, "w": 400, "h": 48} for i in range(1, crawl.ROW_RUN + 3)]
    short = [{"id": 100 + i, "w": 200, "h": 40} for i in range(3)]
    for k, n in [(0, 2), (1, 2), (2, 3)]:
        other = crawl.rows_share(run + short, (k, n))
        mine = [c["id"] for c in run if c["id"] not in other]
        check(all((c["id"] - 1) % n == k for c in run if c["id"] in mine), "rows %d/%d took another part's row" % (k, n))
        check(all(other[i] == (i - 1) % n for i in other), "rows %d/%d names the wrong part" % (k, n))
        check(not any(c["id"] in other for c in short), "rows %d/%d shared a short run" % (k, n))
    taken = set()
    for k in range(3):
        other = crawl.rows_share(run, (k, 3))
        taken |= {c["id"] for c in run if c["id"] not in other}
    check(taken == {c["id"] for c in run}, "the shares of 3 leave rows untried: %s" % sorted({c["id"] for c in run} - taken))
    check(crawl.rows_share(run, None) == {}, "no share given: every row is this part's")
    for bad in ("2/2", "-1/2", "0/0"):
        try:
            crawl.parse_rows(bad)
            FAILURES.append("rows %r were taken" % bad)
        except ValueError:
            pass


def check_parts(parts):
    check(parts, "BRANNOC_CRAWL_PARTS is not found")
    if not parts:
        return
    names = [p[0] for p in parts]
    check(len(set(names)) == len(names), "two parts share a name: %s" % names)
    check(any(b[1] is not None for _, b, _ in parts), "no part takes the main menu's places to its end")
    # Far past any main menu: each place taken, and where a place's rows are shared, all shares.
    for place in range(1, 40):
        takers = [(name, rows) for name, branches, rows in parts if crawl.in_branches(branches, place)]
        check(takers, "no part takes the main menu's place %d" % place)
        if not takers or any(rows is None for _, rows in takers):
            continue
        counts = {rows[1] for _, rows in takers}
        check(len(counts) == 1, "place %d's rows are shared in different counts: %s" % (place, sorted(counts)))
        n = counts.pop()
        shares = {rows[0] for _, rows in takers}
        check(shares == set(range(n)), "place %d's rows: shares %s of %d taken" % (place, sorted(shares), n))


def main(argv):
    check_helpers()
    if len(argv) > 1:
        with open(argv[1]) as f:
            check_parts(parts_of(f.read()))
    for failure in FAILURES:
        print("FAIL: " + failure)
    print("crawl parts: %s" % ("all well" if not FAILURES else "%d faults" % len(FAILURES)))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
