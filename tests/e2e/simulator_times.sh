# Times a fault test reads from the printer simulator's files.
# When the printer was back to normal, from the simulator's events.log
# (Unix seconds): the end of its last stall or silence, or its listening
# again after it was switched off; and the last byte of its last connection.
printer_back_at() {
  python3 - "$1/events.log" <<'EOT'
import re, sys
back = 0.0
off = False
for line in open(sys.argv[1]):
    t = float(line.rsplit(" at ", 1)[1])
    m = re.match(r"(stall .* for|silent for) (\d+) s", line)
    if m:
        back = max(back, t + float(m.group(2)))
    elif line.startswith("refusing"):
        off = True
    elif line.startswith("listening") and off:
        back = max(back, t)
print("%.6f" % back)
EOT
}
last_byte_at() {
  local last
  last="$(cd "$1" && ls job-*.done | sort -V | tail -1)"
  cut -d' ' -f3 "$1/$last"
}
