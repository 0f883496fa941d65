#!/usr/bin/env python3
"""Did every receipt come out whole, once, in order, whatever the printer did?

  whole_receipts.py OUT_DIR COUNT [--pieces N] [--cut-before-again] [--copies C]

OUT_DIR is the printer simulator's folder: job-1.bin, job-2.bin, ... are
its connections in order. The receipts are told apart by the height their
raster picture (1D 76 30) announces: COUNT receipts of different heights,
numbered from the lowest. A picture is whole when at least 97 % of its rows
arrived in one connection, and a piece otherwise.

Checks: each receipt whole exactly once (C times with --copies: a job's
copies); the whole ones in order; exactly N
pieces (default 0), each of a receipt before its whole print; with
--cut-before-again, a cut comes between every piece and the whole print of
its receipt (the cut-off piece is cut away). Prints one line per picture
and exits 1 naming every check that failed.
"""
import os
import re
import sys

WHOLE = 0.97


def pictures_and_cuts(data):
    """Yields ("picture", announced_rows, rows_arrived) and ("cut",) in
    stream order. A picture's data is skipped, so bytes in it are never read
    as commands."""
    i = 0
    n = len(data)
    while i < n:
        if data[i] == 0x1D and i + 1 < n:
            op = data[i + 1]
            if op == 0x76 and i + 7 < n and data[i + 2] == 0x30:
                row_bytes = data[i + 4] | (data[i + 5] << 8)
                rows = data[i + 6] | (data[i + 7] << 8)
                start = i + 8
                size = row_bytes * rows
                arrived = min(rows, (n - start) // row_bytes) if row_bytes else 0
                yield ("picture", rows, arrived)
                i = start + size
                continue
            if op == 0x56:
                yield ("cut",)
                i += 2
                continue
        if data[i] == 0x1B and i + 1 < n and data[i + 1] in (0x69, 0x6D):
            yield ("cut",)
            i += 2
            continue
        i += 1


def connections(out_dir):
    names = [f for f in os.listdir(out_dir) if re.fullmatch(r"job-\d+\.bin", f)]
    names.sort(key=lambda f: int(f[4:-4]))
    for name in names:
        with open(os.path.join(out_dir, name), "rb") as f:
            yield int(name[4:-4]), f.read()


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    out_dir, count = argv[1], int(argv[2])
    pieces_expected = 0
    cut_before_again = False
    copies = 1
    rest = argv[3:]
    while rest:
        if rest[0] == "--pieces":
            pieces_expected = int(rest[1])
            rest = rest[2:]
        elif rest[0] == "--copies":
            copies = int(rest[1])
            rest = rest[2:]
        elif rest[0] == "--cut-before-again":
            cut_before_again = True
            rest = rest[1:]
        else:
            print(__doc__)
            return 2

    # (connection, kind, announced, arrived) in order, cuts included.
    events = []
    for number, data in connections(out_dir):
        for e in pictures_and_cuts(data):
            events.append((number,) + e)
    heights = sorted({e[2] for e in events if e[1] == "picture"})
    failures = []
    if len(heights) != count:
        failures.append("%d different receipts seen (heights %s), not %d" % (len(heights), heights, count))
    receipt_of = {h: k + 1 for k, h in enumerate(heights)}

    whole_order, pieces = [], []
    cut_since_piece = {}  # receipt -> a cut came since its last piece
    for e in events:
        if e[1] == "cut":
            for k in cut_since_piece:
                cut_since_piece[k] = True
            continue
        number, _, announced, arrived = e
        k = receipt_of[announced]
        whole = arrived >= WHOLE * announced
        print("connection %d: receipt %d, %d of %d rows%s" %
              (number, k, arrived, announced, "" if whole else " (a piece)"))
        if whole:
            if whole_order.count(k) >= copies:
                failures.append("receipt %d printed whole more than %d time(s)" % (k, copies))
            if k in cut_since_piece and cut_before_again and not cut_since_piece[k]:
                failures.append("receipt %d printed again with no cut after its piece" % k)
            whole_order.append(k)
        else:
            if whole_order.count(k) >= copies:
                failures.append("a piece of receipt %d after it printed whole" % k)
            pieces.append(k)
            cut_since_piece[k] = False
    missing = [k for k in range(1, count + 1) if whole_order.count(k) < copies]
    if missing:
        failures.append("receipts not printed whole %d time(s): %s" % (copies, missing))
    if whole_order != sorted(whole_order):
        failures.append("receipts printed out of order: %s" % whole_order)
    if len(pieces) != pieces_expected:
        failures.append("%d pieces cut short (of receipts %s), not %d" % (len(pieces), pieces, pieces_expected))
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("whole once, in order: %s; pieces: %s" % (whole_order, pieces or "none"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
