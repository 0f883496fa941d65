#!/usr/bin/env python3
"""Checks of what the simulated printer printed, against the document.

  receipt_checks.py layout PRINTED.pbm REFERENCE.pdf BLANK_ROWS
      The printed bitmap holds the page, then BLANK_ROWS blank rows; the
      page is as long as the reference rendered at 203 dpi, and its dots
      follow the reference's darkness, unshifted (compared in 16 x 16 cells).
  receipt_checks.py inked PRINTED.pbm MIN_DOTS
      At least MIN_DOTS dots were printed.
"""
import subprocess
import sys
import tempfile


def read_pnm(path):
    """Returns (width, height, ink) of a binary P4 or P5 file; ink[y][x] is
    0.0 for white and 1.0 for a dot or full black."""
    data = open(path, "rb").read()
    kind = data[:2]
    fields, pos = [], 0
    while len(fields) < (3 if kind == b"P4" else 4):
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    if kind == b"P4":
        stride = (width + 7) // 8
        ink = [[float((data[pos + y * stride + x // 8] >> (7 - x % 8)) & 1) for x in range(width)]
               for y in range(height)]
    elif kind == b"P5":
        ink = [[(255 - v) / 255.0 for v in data[pos + y * width:pos + (y + 1) * width]]
               for y in range(height)]
    else:
        raise SystemExit(f"unsupported picture {kind!r}")
    return width, height, ink


def render_reference(pdf):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["pdftoppm", "-r", "203", "-gray", "-singlefile", pdf, f"{tmp}/ref"], check=True)
        return read_pnm(f"{tmp}/ref.pgm")


def cell_means(ink, width, height, size):
    means = []
    for cy in range(0, height - size + 1, size):
        for cx in range(0, width - size + 1, size):
            total = sum(sum(ink[y][cx:cx + size]) for y in range(cy, cy + size))
            means.append(total / (size * size))
    return means


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a) ** 0.5
    vb = sum((y - mb) ** 2 for y in b) ** 0.5
    return cov / (va * vb) if va and vb else 0.0


def best_shift(a, b, reach):
    """The shift s in -reach..reach for which a[i + s] best matches b[i]."""
    def score(s):
        return correlation([a[i + s] for i in range(reach, len(b) - reach)],
                           [b[i] for i in range(reach, len(b) - reach)])
    return max(range(-reach, reach + 1), key=score)


def layout(printed, reference, blank_rows):
    pw, ph, pink = read_pnm(printed)
    rw, rh, rink = render_reference(reference)
    failures = []
    page_rows = ph - blank_rows
    if abs(page_rows - rh) > 1:
        failures.append(f"page has {page_rows} rows before the blank rows, the document {rh}")
    if any(any(r) for r in pink[max(0, page_rows):]):
        failures.append(f"the last {blank_rows} rows are not blank")
    if abs(pw - rw) > 8:
        failures.append(f"printed width {pw} dots, document {rw}")
    h, w = min(page_rows, rh), min(pw, rw)
    if h <= 64 or w <= 64:
        return failures + ["nothing to compare"]
    # Dithered ink against the document's darkness, in 16 x 16 cells.
    got, want = cell_means(pink, w, h, 16), cell_means(rink, w, h, 16)
    corr = correlation(got, want)
    mae = sum(abs(x - y) for x, y in zip(got, want)) / len(got)
    rows_shift = best_shift([sum(r[:w]) for r in pink[:h]], [sum(r[:w]) for r in rink[:h]], 16)
    cols_shift = best_shift([sum(pink[y][x] for y in range(h)) for x in range(w)],
                            [sum(rink[y][x] for y in range(h)) for x in range(w)], 16)
    print(f"printed {pw}x{ph}, document {rw}x{rh}: cell correlation {corr:.3f}, "
          f"mean difference {mae:.3f}, shift {rows_shift} rows {cols_shift} columns")
    if corr < 0.9 or mae > 0.12:
        failures.append(f"the printed ink does not follow the document (correlation {corr:.3f}, "
                        f"mean difference {mae:.3f})")
    if abs(rows_shift) > 2 or abs(cols_shift) > 2:
        failures.append(f"the print is shifted by {rows_shift} rows and {cols_shift} columns")
    return failures


def inked(printed, min_dots):
    w, h, ink = read_pnm(printed)
    dots = int(sum(sum(r) for r in ink))
    print(f"printed {w}x{h} with {dots} dots")
    return [] if dots >= min_dots else [f"only {dots} dots printed"]


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "layout" and len(sys.argv) == 5:
        failures = layout(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) == 4 and sys.argv[1] == "inked":
        failures = inked(sys.argv[2], int(sys.argv[3]))
    else:
        raise SystemExit(__doc__)
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
