#!/usr/bin/env python3
"""Where a duel's datagrams go, from the trace `netpeer relay --trace FILE` writes.

Each datagram is put in one group, by its place among its neighbours in time:
  store     a storefront control packet (its magic "BRSF": the lobby, the join)
  small     at most --small bytes: an acknowledgement, a heartbeat or a time-synchronisation
            message alone (heads and code are 15 of them)
  answer    it goes the other way less than --answer ms after a datagram: it answers that one,
            one leg of a round trip (a client's request and the host's instruction, the host's
            instruction and the client's notice)
  follow-up it goes the same way less than --follow ms after the last one, none between: the
            same burst of the sender's frames split by the send pacing
  opening   the rest: the first datagram after a quiet spell (a decision taken, a window's
            timer run out)
Chains of answers are the lockstep's waits: a chain of n answers after an opening is n round-trip
legs where each peer waited on the other.

  tools/netduel/wire_trace.py TRACE [--answer MS] [--follow MS] [--small BYTES]
  tools/netduel/wire_trace.py --self-test
"""
import argparse
import sys

HEADS = 15  # the storefront's 2 bytes, the layer's 3 and the 10-byte code, every datagram


def read(path):
    rows = []
    try:
        f = open(path)
    except OSError as e:
        sys.exit(f"{path}: {e.strerror}")
    with f:
        for n, line in enumerate(f, 1):
            parts = line.split()
            if len(parts) < 3:
                continue
            try:
                ms, way, size = float(parts[0]), parts[1], int(parts[2])
                head = bytes.fromhex(parts[3][:8]) if len(parts) > 3 else b""
            except ValueError:
                sys.exit(f"{path}:{n}: not a trace line: {line.strip()[:60]}")
            if way not in ("to-host", "to-joiner") or size < 0:
                sys.exit(f"{path}:{n}: not a trace line: {line.strip()[:60]}")
            rows.append((ms, way, size, head))
    return rows


def group(rows, answer=10.0, follow=8.0, small=24):
    """The rows' groups ({group: {way: (datagrams, bytes)}}) and the lengths of the answer chains."""
    groups = {}
    chains = []
    chain = 0
    prev = None
    for ms, way, size, head in rows:
        if head == b"BRSF":
            g = "store"
        elif size <= small:
            g = "small"
        elif prev and prev[1] != way and ms - prev[0] < answer:
            g = "answer"
        elif prev and prev[1] == way and ms - prev[0] < follow:
            g = "follow-up"
        else:
            g = "opening"
        # A chain ends where a peer stops waiting on the other: a burst goes on, or a new one starts.
        if g == "answer":
            chain += 1
        elif g in ("opening", "follow-up") or (prev and ms - prev[0] >= answer):
            if chain:
                chains.append(chain)
            chain = 0
        byway = groups.setdefault(g, {})
        count, total = byway.get(way, (0, 0))
        byway[way] = (count + 1, total + size)
        prev = (ms, way)
    if chain:
        chains.append(chain)
    return groups, chains


def self_test():
    """A table of small traces and the groups and chains each must give; exits 1 on a mismatch."""
    H, J = "to-host", "to-joiner"
    d = b"\xc8\x00\xbc\x01"
    cases = [
        ("a request and its answer: one round trip", [(0, H, 50, d), (2, J, 90, d)], {"opening": 1, "answer": 1}, [1]),
        ("a chain of three legs", [(0, H, 50, d), (2, J, 90, d), (5, H, 50, d), (7, J, 90, d)], {"opening": 1, "answer": 3}, [3]),
        ("a late reply opens a new exchange", [(0, H, 50, d), (40, J, 90, d)], {"opening": 2}, []),
        ("a burst split by the pacing, then its answer", [(0, J, 80, d), (4, J, 90, d), (6, H, 50, d)], {"opening": 1, "follow-up": 1, "answer": 1}, [1]),
        ("two chains apart", [(0, H, 50, d), (2, J, 90, d), (100, H, 50, d), (102, J, 90, d), (104, H, 60, d)],
         {"opening": 2, "answer": 3}, [1, 2]),
        ("the answerer's next burst opens a chain of its own", [(0, H, 50, d), (2, J, 90, d), (11, J, 70, d), (13, H, 50, d)],
         {"opening": 2, "answer": 2}, [1, 1]),
        ("acknowledgements alone and the store's packets are their own", [(0, H, 20, d), (1, J, 24, b"BRSF"), (2, H, 60, d)],
         {"small": 1, "store": 1, "answer": 1}, [1]),
    ]
    failed = 0
    for name, rows, want, chains in cases:
        groups, got_chains = group(rows)
        got = {g: sum(c for c, _ in byway.values()) for g, byway in groups.items()}
        if got != want or got_chains != chains:
            print(f"FAIL {name}: groups {got} chains {got_chains}, wanted {want} {chains}")
            failed += 1
    print(f"self-test: {len(cases) - failed} of {len(cases)} cases as wanted")
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("trace", nargs="?")
    ap.add_argument("--answer", type=float, default=10.0)
    ap.add_argument("--follow", type=float, default=8.0)
    ap.add_argument("--small", type=int, default=24)
    ap.add_argument("--self-test", action="store_true", help="check the grouping on a table of small traces")
    a = ap.parse_args()
    if a.self_test:
        sys.exit(self_test())
    if not a.trace:
        ap.error("a trace file is needed")
    rows = read(a.trace)
    groups, chains = group(rows, a.answer, a.follow, a.small)
    datagrams = len(rows)
    total = sum(r[2] for r in rows)
    print(f"datagrams={datagrams} bytes={total} heads_and_code={datagrams * HEADS}")
    for g in ("store", "small", "opening", "answer", "follow-up"):
        byway = groups.get(g, {})
        n = sum(c for c, _ in byway.values())
        b = sum(t for _, t in byway.values())
        ways = " ".join(f"{w}={c}/{t}" for w, (c, t) in sorted(byway.items()))
        print(f"{g}: datagrams={n} bytes={b} {ways}")
    if chains:
        lengths = {}
        for c in chains:
            lengths[c] = lengths.get(c, 0) + 1
        print("answer chains: " + " ".join(f"{k}x{v}" for k, v in sorted(lengths.items())) + f" (legs={sum(chains)})")


if __name__ == "__main__":
    main()
