#!/usr/bin/env python3
"""Checks of what the simulated printer printed, against the document.

  receipt_checks.py layout PRINTED.pbm REFERENCE.pdf BLANK_ROWS
      The printed bitmap holds the page, then BLANK_ROWS blank rows; the
      page is as long as the reference rendered at 203 dpi, and its dots
      follow the reference's darkness, unshifted (compared in 16 x 16 cells).
  receipt_checks.py inked PRINTED.pbm MIN_DOTS
      At least MIN_DOTS dots were printed.
  receipt_checks.py trimmed PRINTED.pbm REFERENCE.pdf BLANK_ROWS
      The paper holds the document's content (its first to its last inked
      row, rendered at 203 dpi) at full size from the top of the paper, then
      BLANK_ROWS blank rows: its length is the content's plus BLANK_ROWS,
      within 2 mm.
  receipt_checks.py upright PRINTED.pbm PICTURE.png
      The picture printed upright across the paper's full width: its inked
      area has the picture's proportions at that scale and its dots follow
      the picture's darkness.
  receipt_checks.py sequence COMMANDS.txt REGEX
      The simulator's command list, reduced to the tokens R (raster
      picture), f (feed of 1 row or more), P (partial cut), F (full cut), D1
      and D2 (cash drawer pulses), joined by blanks, matches REGEX whole.
  receipt_checks.py drawer COMMANDS.txt
      Every cash drawer pulse is one that drawers accept: 20 to 250 ms on,
      and an off time no shorter than the on time.
  receipt_checks.py textlines PRINTED.pbm HEAD_DOTS LINES
      A plain text file of LINES lines, the first a dash in every column,
      printed one text line per file line (no line wrapped: LINES bands of
      inked rows) and its dash line reaches across at least 95 % of the
      head's HEAD_DOTS dots, never beyond them.
  receipt_checks.py bands COMMANDS.txt MAX_ROWS MAX_BYTES MIN_ROWS
      Every raster image of the simulator's command list is at most MAX_ROWS
      rows and MAX_BYTES bytes of picture data, none of a height firmware
      garbles (64, 128, 256, 512 or a multiple of 48 rows) nor marked
      garbled, and together they hold at least MIN_ROWS rows.
  receipt_checks.py moveddots AS_SENT.pbm MADE_SAFE.pbm
      The same picture printed as it was sent and with its real-time
      sequences made safe: the same size and the same number of dots in
      every row, and some dots moved (the picture held sequences).
  receipt_checks.py held ANSWERS
      The printer answered a fault (the simulator's job-N.answers), and no
      picture arrived after a fault before three normal answers in a row.
  receipt_checks.py samestream APP.bin FILTER.out
      The printer application's stream (the simulator's job-N.bin) holds
      the filter's bytes for the same job, command for command, once the
      status queries of both are left out and the initialise the filter
      sends at each page start (one not followed by the density command).
"""
import re
import struct
import subprocess
import sys
import tempfile
import zlib

DOTS_PER_MM = 8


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


def read_png(path):
    """Returns (width, height, ink) of an 8-bit, non-interlaced PNG (gray,
    gray + alpha, RGB or RGBA); ink is 1 - gray / 255."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise SystemExit(f"{path}: unsupported PNG (depth {depth}, colour type {colour})")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    colours = 3 if channels >= 3 else 1
    ink = [[1.0 - sum(r[x * channels:x * channels + colours]) / (255.0 * colours) for x in range(width)]
           for r in rows]
    return width, height, ink


def inked_extent(ink, width, height, level=0.02):
    """(first row, last row, first column, last column) holding ink above
    `level`, or None for a blank picture."""
    rows = [y for y in range(height) if any(v > level for v in ink[y])]
    if not rows:
        return None
    cols = [x for x in range(width) if any(ink[y][x] > level for y in rows)]
    return rows[0], rows[-1], cols[0], cols[-1]


def compare_ink(got_ink, want_ink, w, h, reach):
    """Dithered ink against a reference's darkness in 16 x 16 cells:
    (failures, correlation, mean difference, row shift, column shift)."""
    got, want = cell_means(got_ink, w, h, 16), cell_means(want_ink, w, h, 16)
    corr = correlation(got, want)
    mae = sum(abs(x - y) for x, y in zip(got, want)) / len(got)
    rows_shift = best_shift([sum(r[:w]) for r in got_ink[:h]], [sum(r[:w]) for r in want_ink[:h]], 16)
    cols_shift = best_shift([sum(got_ink[y][x] for y in range(h)) for x in range(w)],
                            [sum(want_ink[y][x] for y in range(h)) for x in range(w)], 16)
    failures = []
    if corr < 0.9 or mae > 0.12:
        failures.append(f"the printed ink does not follow the document (correlation {corr:.3f}, "
                        f"mean difference {mae:.3f})")
    if abs(rows_shift) > reach or abs(cols_shift) > reach:
        failures.append(f"the print is shifted by {rows_shift} rows and {cols_shift} columns")
    return failures, corr, mae, rows_shift, cols_shift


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
    found, corr, mae, rows_shift, cols_shift = compare_ink(pink, rink, w, h, 2)
    print(f"printed {pw}x{ph}, document {rw}x{rh}: cell correlation {corr:.3f}, "
          f"mean difference {mae:.3f}, shift {rows_shift} rows {cols_shift} columns")
    return failures + found


def inked(printed, min_dots):
    w, h, ink = read_pnm(printed)
    dots = int(sum(sum(r) for r in ink))
    print(f"printed {w}x{h} with {dots} dots")
    return [] if dots >= min_dots else [f"only {dots} dots printed"]


def trimmed(printed, reference, blank_rows):
    pw, ph, pink = read_pnm(printed)
    rw, rh, rink = render_reference(reference)
    ref = inked_extent(rink, rw, rh)
    got = inked_extent(pink, pw, ph)
    if ref is None or got is None:
        return ["the document or the print is blank"]
    content = ref[1] - ref[0] + 1
    tolerance = 2 * DOTS_PER_MM
    failures = []
    print(f"paper {ph} rows, content of the document {content} rows + {blank_rows} blank rows; "
          f"first dot on row {got[0]}, columns {got[2]}..{got[3]} (document {ref[2]}..{ref[3]})")
    if abs(ph - (content + blank_rows)) > tolerance:
        failures.append(f"paper of {ph} rows for {content} rows of content and {blank_rows} blank rows")
    if got[0] > tolerance:
        failures.append(f"the first dot is on row {got[0]}, not at the top of the paper")
    if any(any(r) for r in pink[max(0, ph - blank_rows + tolerance):]):
        failures.append(f"the last {blank_rows} rows are not blank")
    if abs(got[2] - ref[2]) > 8 or abs(got[3] - ref[3]) > 8:
        failures.append(f"printed columns {got[2]}..{got[3]}, document {ref[2]}..{ref[3]}: not at full size")
    h, w = min(ph - got[0], content), min(pw, rw)
    found, corr, mae, dy, dx = compare_ink(pink[got[0]:got[0] + h], rink[ref[0]:ref[0] + h], w, h, 2)
    print(f"cell correlation {corr:.3f}, mean difference {mae:.3f}, shift {dy} rows {dx} columns")
    return failures + found


def upright(printed, picture):
    pw, ph, pink = read_pnm(printed)
    iw, ih, iink = read_png(picture)
    got = inked_extent(pink, pw, ph)
    ref = inked_extent(iink, iw, ih)
    if ref is None or got is None:
        return ["the picture or the print is blank"]
    scale = pw / iw  # upright at the paper's full width
    want = [round(v * scale) for v in ref]
    print(f"printed ink rows {got[0]}..{got[1]}, columns {got[2]}..{got[3]}; the picture upright at "
          f"{pw} dots wide: {got[0]}..{got[0] + want[1] - want[0]}, columns {want[2]}..{want[3]}")
    failures = []
    if abs((got[1] - got[0]) - (want[1] - want[0])) > 8:
        failures.append(f"{got[1] - got[0] + 1} inked rows, the upright picture has {want[1] - want[0] + 1}")
    if abs(got[2] - want[2]) > 8 or abs(got[3] - want[3]) > 8:
        failures.append(f"inked columns {got[2]}..{got[3]}, the upright picture {want[2]}..{want[3]}")
    # The picture at the print's scale, nearest neighbour, from its first inked row.
    h = min(got[1] - got[0] + 1, want[1] - want[0] + 1)
    scaled = [[iink[min(ih - 1, int((ref[0] * scale + y) / scale))][min(iw - 1, int(x / scale))]
               for x in range(pw)] for y in range(h)]
    found, corr, mae, dy, dx = compare_ink(pink[got[0]:got[0] + h], scaled, pw, h, 4)
    print(f"cell correlation {corr:.3f}, mean difference {mae:.3f}, shift {dy} rows {dx} columns")
    return failures + found


def tokens(commands_file):
    out = []
    for line in open(commands_file):
        line = line.strip()
        if line.startswith("raster "):
            out.append("R")
        elif line.startswith("feed ") and int(line.split()[1]) > 0:
            out.append("f")
        elif line.startswith("cut partial"):
            out.append("P")
        elif line.startswith("cut full"):
            out.append("F")
        elif line.startswith("drawer "):
            out.append("D" + line.split()[1])
    return " ".join(out)


def sequence(commands_file, pattern):
    seq = tokens(commands_file)
    print(f"printed: {seq}")
    return [] if re.fullmatch(pattern, seq) else [f"'{seq}' does not match '{pattern}'"]


def drawer(commands_file):
    failures = []
    pulses = [re.fullmatch(r"drawer (\d) pulse (\d+) ms on, (\d+) ms off", line.strip())
              for line in open(commands_file) if line.startswith("drawer ")]
    for p in pulses:
        on, off = int(p.group(2)), int(p.group(3))
        print(f"drawer {p.group(1)}: {on} ms on, {off} ms off")
        if not 20 <= on <= 250 or off < on:
            failures.append(f"drawer {p.group(1)} pulse of {on} ms on, {off} ms off")
    return failures if pulses else ["no drawer pulse"]


def bands(commands_file, max_rows, max_bytes, min_rows):
    failures, total, tallest, largest = [], 0, 0, 0
    images = [line.strip() for line in open(commands_file) if line.startswith("raster ")]
    for n, line in enumerate(images, 1):
        m = re.match(r"raster (\d+)x(\d+)", line)
        width, rows = int(m.group(1)), int(m.group(2))
        total += rows
        tallest, largest = max(tallest, rows), max(largest, width * rows)
        if rows > max_rows or width * rows > max_bytes:
            failures.append(f"image {n}: {width} bytes x {rows} rows over {max_rows} rows or {max_bytes} bytes")
        if rows in (64, 128, 256, 512) or rows % 48 == 0 or "garbled" in line:
            failures.append(f"image {n}: {line}")
    print(f"{len(images)} raster images, {total} rows, the tallest {tallest} rows, the largest {largest} bytes")
    return failures + ([] if total >= min_rows else [f"only {total} rows printed, not {min_rows}"])


def moveddots(as_sent, made_safe):
    w1, h1, a = read_pnm(as_sent)
    w2, h2, b = read_pnm(made_safe)
    if (w1, h1) != (w2, h2):
        return [f"{as_sent} is {w1}x{h1}, {made_safe} {w2}x{h2}"]
    rows = [y for y in range(h1) if sum(a[y]) != sum(b[y])]
    moved = sum(1 for y in range(h1) for x in range(w1) if a[y][x] != b[y][x]) // 2
    print(f"{int(sum(map(sum, a)))} dots, {moved} of them moved")
    failures = [f"row {y}: {int(sum(a[y]))} dots as sent, {int(sum(b[y]))} made safe" for y in rows[:5]]
    return failures + ([] if moved else ["no dot moved: the picture held no real-time sequence"])


def held(answers_file):
    answers = [re.fullmatch(r"query (\d+) after (\d+) pictures: (\S+)(?: at [\d.]+ s)?", line.strip())
               for line in open(answers_file) if line.strip()]
    failures, normal_run, faulted = [], 0, False
    for before, after in zip(answers, answers[1:]):
        name = before.group(3)
        if name in ("normal", "skewed"):
            normal_run += 1
        else:
            normal_run, faulted = 0, True
        if int(after.group(2)) > int(before.group(2)) and faulted and normal_run < 3:
            failures.append(f"a picture arrived after query {before.group(1)} with only {normal_run} "
                            f"normal answers since the fault")
    faults = sum(1 for a in answers if a.group(3) not in ("normal", "skewed"))
    print(f"{len(answers)} answers, {faults} of them faults")
    return failures + ([] if faults else ["the printer never answered a fault"])


# The commands of the stream language the receipt jobs send: name, fixed
# length (or None for the raster picture and the cut, whose length depends
# on their bytes).
STREAM_COMMANDS = [
    (b"\x1b\x40", "init", 2), (b"\x1d\x83", "density", 3), (b"\x1b\x61", "align", 3),
    (b"\x1b\x01", "paper mode", 3), (b"\x1b\x4a", "feed", 3), (b"\x1b\x70", "drawer", 5),
    (b"\x16\x04\x04", "status query", 3), (b"\x10\x04\x04", "status query", 3),
    (b"\x1d\x76\x30\x00", "raster", None), (b"\x1d\x56", "cut", None),
]


def split_stream(data):
    """The stream as (name, bytes) commands; raises ValueError on a byte
    that starts none of them or a command cut short."""
    out, i = [], 0
    while i < len(data):
        for prefix, name, length in STREAM_COMMANDS:
            if data.startswith(prefix, i):
                break
        else:
            raise ValueError(f"unknown byte 0x{data[i]:02X} at {i}")
        if name == "raster":
            x = data[i + 4] + 256 * data[i + 5] if i + 7 < len(data) else 0
            y = data[i + 6] + 256 * data[i + 7] if i + 7 < len(data) else 0
            length = 8 + x * y
        elif name == "cut":
            length = 4 if i + 2 < len(data) and data[i + 2] in (65, 66, 97, 98, 103, 104) else 3
        if i + length > len(data):
            raise ValueError(f"{name} at {i} cut short")
        out.append((name, data[i:i + length]))
        i += length
    return out


def samestream(app_bin, filter_out):
    try:
        app = [c for c in split_stream(open(app_bin, "rb").read()) if c[0] != "status query"]
        flt = [c for c in split_stream(open(filter_out, "rb").read()) if c[0] != "status query"]
    except ValueError as e:
        return [str(e)]
    flt = [c for k, c in enumerate(flt) if c[0] != "init" or (k + 1 < len(flt) and flt[k + 1][0] == "density")]
    names = " ".join(c[0] for c in app if c[0] in ("raster", "cut", "drawer"))
    print(f"{len(app)} commands, {sum(len(c[1]) for c in app)} bytes: {names}")
    for k, (a, f) in enumerate(zip(app, flt)):
        if a != f:
            return [f"command {k} differs: application {a[0]} ({len(a[1])} bytes), filter {f[0]} ({len(f[1])} bytes)"]
    if len(app) != len(flt):
        return [f"the application sent {len(app)} commands, the filter {len(flt)}"]
    return []


def textlines(printed, head_dots, lines):
    w, h, ink = read_pnm(printed)
    inked_rows = [any(v > 0.5 for v in row) for row in ink]
    bands = []  # (first row, last row) of each run of inked rows
    for y, on in enumerate(inked_rows):
        if on and (not bands or bands[-1][1] != y - 1):
            bands.append((y, y))
        elif on:
            bands[-1] = (bands[-1][0], y)
    print(f"printed {w}x{h}, text bands at rows {bands}")
    failures = []
    if len(bands) != lines:
        failures.append(f"{len(bands)} text lines printed for {lines} lines of text (a wrapped line?)")
    if bands:
        top, bottom = bands[0]
        cols = [x for x in range(w) if any(ink[y][x] > 0.5 for y in range(top, bottom + 1))]
        span = cols[-1] - cols[0] + 1
        print(f"dash line: columns {cols[0]}..{cols[-1]} ({span} of {head_dots} dots)")
        if span < 0.95 * head_dots:
            failures.append(f"the dash line covers {span} dots, under 95 % of the head's {head_dots}")
        if cols[-1] >= head_dots:
            failures.append(f"the dash line reaches dot {cols[-1]}, beyond the head's {head_dots}")
    return failures


def main():
    commands = {
        "layout": (3, lambda a: layout(a[0], a[1], int(a[2]))),
        "inked": (2, lambda a: inked(a[0], int(a[1]))),
        "trimmed": (3, lambda a: trimmed(a[0], a[1], int(a[2]))),
        "upright": (2, lambda a: upright(a[0], a[1])),
        "sequence": (2, lambda a: sequence(a[0], a[1])),
        "drawer": (1, lambda a: drawer(a[0])),
        "held": (1, lambda a: held(a[0])),
        "bands": (4, lambda a: bands(a[0], int(a[1]), int(a[2]), int(a[3]))),
        "moveddots": (2, lambda a: moveddots(a[0], a[1])),
        "textlines": (3, lambda a: textlines(a[0], int(a[1]), int(a[2]))),
        "samestream": (2, lambda a: samestream(a[0], a[1])),
    }
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) - 2 != commands[sys.argv[1]][0]:
        raise SystemExit(__doc__)
    failures = commands[sys.argv[1]][1](sys.argv[2:])
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
