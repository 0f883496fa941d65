/*
 * Parses the bytes sent to a receipt printer into commands, paper rows, cuts and drawer pulses,
 * and draws the paper as a PNG. feedPrinterStream appends bytes and calls parseOne until the data
 * ends or a command is incomplete; `parsed` marks the first byte not yet consumed, so a command
 * split between reads is tried again from its start. The lists of commands and offsets grow in
 * step, which lets bytesWithout cut the stream up again. writeBitmapPng works from the collected
 * rows and cuts alone.
 */
#include "printer_stream.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// A parameter byte is left out of the match: 1B 4A 18 is recognised by its first two bytes and
// listed as "feed 24".
struct FixedCommand {
  unsigned char bytes[4];
  size_t length;      // bytes including a trailing parameter byte, if any
  bool hasParameter;  // the last byte is a parameter shown in the text
  const char* text;
};

// The texts are more than labels: parseOne tests for "status query" and "feed " to act on them, so
// a changed text changes behaviour.
constexpr FixedCommand kFixed[] = {
    {{0x1B, 0x40}, 2, false, "init"},
    {{0x1D, 0x83}, 3, true, "density"},
    {{0x1B, 0x61}, 3, true, "align"},
    {{0x1B, 0x01}, 3, true, "paper mode"},
    {{0x1B, 0x4A}, 3, true, "feed"},
    {{0x1B, 0x05}, 3, true, "standby"},
    {{0x16, 0x04, 0x04}, 3, false, "status query"},
    {{0x10, 0x04, 0x04}, 3, false, "dle status query"},
    {{0x10, 0x04, 0x05}, 3, false, "battery query"},
    {{0x10, 0x04, 0x01}, 3, false, "dle eot 1"},
    {{0x10, 0x04, 0x02}, 3, false, "dle eot 2"},
    {{0x10, 0x04, 0x03}, 3, false, "dle eot 3"},
    {{0x1B, 0x03, 0x01}, 3, false, "self test"},
    {{0x1B, 0x06, 0x01}, 3, false, "button print"},
};

// GS V m [n]: the cut modes, whether n follows, and which cut.
struct CutForm {
  unsigned char mode;
  bool hasFeed;
  bool partial;
};

constexpr CutForm kCutForms[] = {
    {0, false, false}, {48, false, false}, {1, false, true}, {49, false, true}, {65, true, false},
    {97, true, false}, {103, true, false}, {66, true, true}, {98, true, true},  {104, true, true},
};

// kNeedMore must leave the stream's state untouched, as the same bytes are parsed again later;
// kNoMatch lets the next parser try.
enum class Step { kDone, kNeedMore, kNoMatch };

// The offset is taken before `parsed` moves on, so it is where the command begins.
void addCommand(PrinterStream& s, std::string text, size_t length) {
  s.commands.push_back(std::move(text));
  s.offsets.push_back(s.parsed);
  s.parsed += length;
}

// Feeds `feed` rows, records the cut and its command of `length` bytes.
void addCut(PrinterStream& s, bool partial, unsigned feed, size_t length) {
  std::string text = partial ? "cut partial" : "cut full";
  if (feed > 0) text += " feed " + std::to_string(feed);
  // Fed rows are empty vectors, drawn as blank paper. They go in before the cut is recorded: after
  // 100 rows, a cut with feed 20 lies at row 120.
  s.rows.insert(s.rows.end(), feed, {});
  s.cuts.push_back({s.rows.size(), partial});
  addCommand(s, text, length);
}

// ESC i, ESC m, or GS V m [n] at p.
Step parseCut(PrinterStream& s, const unsigned char* p, size_t avail) {
  if (p[0] == 0x1B) {
    // A lone ESC can begin many commands, so the second byte has to arrive before this one can be
    // ruled out.
    if (avail < 2) return Step::kNeedMore;
    if (p[1] != 0x69 && p[1] != 0x6D) return Step::kNoMatch;
    addCut(s, p[1] == 0x6D, 0, 2);
    return Step::kDone;
  }
  if (p[0] != 0x1D || (avail >= 2 && p[1] != 0x56)) return Step::kNoMatch;
  if (avail < 3) return Step::kNeedMore;
  for (const CutForm& form : kCutForms) {
    if (form.mode != p[2]) continue;
    // 1D 56 42 10 has mode 66, which takes a feed byte, and becomes "cut partial feed 16".
    const size_t length = form.hasFeed ? 4 : 3;
    if (avail < length) return Step::kNeedMore;
    addCut(s, form.partial, form.hasFeed ? p[3] : 0, length);
    return Step::kDone;
  }
  return Step::kNoMatch;
}

// ESC p m t1 t2 at p: a cash drawer pulse, t1 and t2 in 2 ms units.
Step parseDrawerPulse(PrinterStream& s, const unsigned char* p, size_t avail) {
  if (p[0] != 0x1B || (avail >= 2 && p[1] != 0x70)) return Step::kNoMatch;
  if (avail < 3) return Step::kNeedMore;
  const int drawer = (p[2] == 0 || p[2] == 48) ? 1 : (p[2] == 1 || p[2] == 49) ? 2 : 0;
  if (drawer == 0) return Step::kNoMatch;
  if (avail < 5) return Step::kNeedMore;
  // 1B 70 00 19 FA is drawer 1, 2 * 25 = 50 ms on and 2 * 250 = 500 ms off. The row count keeps
  // where on the paper the pulse came.
  const DrawerPulse pulse{drawer, 2 * p[3], 2 * p[4], s.rows.size()};
  s.drawerPulses.push_back(pulse);
  addCommand(s,
             "drawer " + std::to_string(drawer) + " pulse " + std::to_string(pulse.onMs) + " ms on, " +
                 std::to_string(pulse.offMs) + " ms off",
             5);
  return Step::kDone;
}

bool isTrapHeight(size_t rows) {
  // Zero is excluded explicitly because 0 % 48 is 0 too; 96 and 240 match as multiples of 48.
  return rows > 0 && (rows % 48 == 0 || rows == 64 || rows == 128 || rows == 256 || rows == 512);
}

// What a printer that acts on real-time commands finds in a picture's data.
void actOnRealtimeInPicture(PrinterStream& s, const unsigned char* data, size_t size,
                            const std::function<void(int)>& onDleEot) {
  // All three bytes must lie inside the picture. After a match, i += 2 and the loop's own step
  // pass over them, so they can't begin another match.
  for (size_t i = 0; i + 2 < size; ++i) {
    if (data[i] != 0x10) continue;
    const unsigned char what = data[i + 1], n = data[i + 2];
    const char* name = what == 0x04 ? "DLE EOT" : what == 0x05 ? "DLE ENQ" : what == 0x14 ? "DLE DC4" : nullptr;
    if (!name) continue;
    // The picture being scanned is not counted yet, hence the + 1.
    s.realtimeInPictures.push_back(std::string(name) + " " + std::to_string(n) + " in picture " +
                                   std::to_string(s.pictures + 1));
    if (what == 0x04 && n >= 1 && n <= 4 && onDleEot) onDleEot(n);
    i += 2;
  }
}

// Parses one command at stream.parsed when it is complete.
Step parseOne(PrinterStream& s, const std::function<void()>& onStatusQuery, const std::function<void(int)>& onDleEot) {
  // The caller guarantees at least one unread byte. p points into s.bytes, so a callback must not
  // feed this stream: growing the vector could leave p dangling while raster rows are still to be
  // copied.
  const unsigned char* p = s.bytes.data() + s.parsed;
  const size_t avail = s.bytes.size() - s.parsed;

  if (p[0] == 0x00) {
    size_t run = 0;
    while (run < avail && p[run] == 0x00) ++run;
    // A run split between reads is merged: 3 zeros, then 5, become one "zeros 8". No offset is
    // added, since the first one still marks the start of the run.
    if (!s.commands.empty() && startsWith(s.commands.back(), "zeros ")) {
      const long before = std::stol(s.commands.back().substr(6));
      s.commands.back() = "zeros " + std::to_string(before + static_cast<long>(run));
    } else {
      s.commands.push_back("zeros " + std::to_string(run));
      s.offsets.push_back(s.parsed);
    }
    s.parsed += run;
    return Step::kDone;
  }

  static const unsigned char kRaster[] = {0x1D, 0x76, 0x30};
  // Compares only the bytes that have arrived, so a lone 1D waits here, even if it turns out to
  // begin a cut or a density command.
  if (std::memcmp(p, kRaster, avail < 3 ? avail : 3) == 0) {
    if (avail < 8) return Step::kNeedMore;
    // Low byte first, width in bytes: 30 00 2C 01 is 48 bytes (384 dots) by 300 rows, so 8 + 14400
    // bytes are needed. Nothing is recorded before the last of them is there.
    const size_t x = p[4] + 256u * p[5];
    const size_t y = p[6] + 256u * p[7];
    if (avail < 8 + x * y) return Step::kNeedMore;
    std::string text = "raster " + std::to_string(x) + "x" + std::to_string(y);
    if (p[3] != 0) text += " mode " + std::to_string(p[3]);
    // A limit of 0 means none. With a limit of 255, 255 rows print well, 256 are too tall, and 240
    // are garbled only where trap heights count.
    const bool garbled = (s.dialect.maxRasterRows > 0 && y > static_cast<size_t>(s.dialect.maxRasterRows)) ||
                         (s.dialect.garblesTrapHeights && isTrapHeight(y));
    if (garbled) {
      text += " garbled";
      ++s.garbledPictures;
    }
    s.commands.push_back(text);
    s.offsets.push_back(s.parsed);
    // Scans the data as sent, before the picture is counted, so a callback sees only the earlier
    // pictures in s.pictures.
    if (s.dialect.realtimeInPictures) actOnRealtimeInPicture(s, p + 8, x * y, onDleEot);
    for (size_t r = 0; r < y; ++r) {
      s.rows.emplace_back(p + 8 + r * x, p + 8 + (r + 1) * x);
      // Garbage: the firmware reads the rows shifted and mixed.
      if (garbled)
        for (size_t i = 0; i < x; ++i)
          s.rows.back()[i] = static_cast<unsigned char>(s.rows.back()[i] ^ (0x5A + r + 7 * i));
    }
    // The widest picture sets the width of the paper; narrower rows are filled up with white when
    // drawn.
    if (x > s.widthBytes) s.widthBytes = x;
    ++s.pictures;
    s.parsed += 8 + x * y;
    return Step::kDone;
  }

  for (Step (*parse)(PrinterStream&, const unsigned char*, size_t) : {parseCut, parseDrawerPulse}) {
    const Step step = parse(s, p, avail);
    if (step != Step::kNoMatch) return step;
  }

  for (const FixedCommand& c : kFixed) {
    const size_t prefix = c.hasParameter ? c.length - 1 : c.length;
    // A partial match waits for more bytes. 10 04 first meets the entry for 10 04 04, but the
    // search starts afresh on the next feed, so 10 04 01 still becomes "dle eot 1".
    const size_t compare = avail < prefix ? avail : prefix;
    if (std::memcmp(p, c.bytes, compare) != 0) continue;
    if (avail < c.length) return Step::kNeedMore;
    std::string text = c.text;
    if (c.hasParameter) {
      // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on
      // " " + std::to_string(...) in optimised builds.
      text += ' ';
      text += std::to_string(p[c.length - 1]);
    }
    s.commands.push_back(text);
    s.offsets.push_back(s.parsed);
    if (startsWith(text, "feed ")) s.rows.insert(s.rows.end(), p[c.length - 1], {});
    s.parsed += c.length;
    // The callbacks run after the command is listed, consumed and counted, so they see a count
    // that includes this query.
    if (text == "status query") {
      ++s.statusQueries;
      if (onStatusQuery) onStatusQuery();
    }
    // 10 04 04 is listed as "dle status query" but is also DLE EOT 4; the range keeps out 10 04
    // 05.
    if (c.bytes[0] == 0x10 && c.bytes[1] == 0x04 && c.bytes[2] >= 1 && c.bytes[2] <= 4) {
      ++s.dleEotQueries;
      if (onDleEot) onDleEot(c.bytes[2]);
    }
    return Step::kDone;
  }

  // Passes over a single byte, so parsing can pick up again at the next one; an unknown command of
  // several bytes may give several entries.
  char text[32];
  std::snprintf(text, sizeof text, "unknown 0x%02X", p[0]);
  s.commands.push_back(text);
  s.offsets.push_back(s.parsed);
  s.parsed += 1;
  return Step::kDone;
}

}  // namespace

void feedPrinterStream(PrinterStream& stream, const unsigned char* data, size_t count,
                       const std::function<void()>& onStatusQuery, const std::function<void(int)>& onDleEot) {
  stream.bytes.insert(stream.bytes.end(), data, data + count);
  // This ends because each finished step consumes at least one byte.
  while (stream.parsed < stream.bytes.size()) {
    if (parseOne(stream, onStatusQuery, onDleEot) == Step::kNeedMore) break;
  }
}

PrinterStream parsePrinterStream(const std::vector<unsigned char>& bytes) {
  PrinterStream stream;
  feedPrinterStream(stream, bytes.data(), bytes.size());
  return stream;
}

std::vector<unsigned char> bytesWithout(const PrinterStream& stream, const std::string& skip) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i < stream.commands.size(); ++i) {
    if (stream.commands[i] == skip) continue;
    // A command reaches to the next one's offset, the last to `parsed`; the bytes of an unfinished
    // command are left out.
    const size_t end = i + 1 < stream.commands.size() ? stream.offsets[i + 1] : stream.parsed;
    out.insert(out.end(), stream.bytes.begin() + static_cast<long>(stream.offsets[i]),
               stream.bytes.begin() + static_cast<long>(end));
  }
  return out;
}

std::string unfinishedCommand(const PrinterStream& stream) {
  const size_t left = stream.bytes.size() - stream.parsed;
  if (left == 0) return "";
  const unsigned char* p = stream.bytes.data() + stream.parsed;
  // Of the commands beginning with 1D only a raster image can be unfinished with 8 bytes there.
  // With 1000 bytes left of a 48x300 image this gives "992 of 14400 bytes".
  if (p[0] == 0x1D && left >= 8) {
    const size_t x = p[4] + 256u * p[5];
    const size_t y = p[6] + 256u * p[7];
    return "raster " + std::to_string(x) + "x" + std::to_string(y) + ": " + std::to_string(left - 8) + " of " +
           std::to_string(x * y) + " bytes";
  }
  std::string text = "incomplete command:";
  char hex[8];
  for (size_t i = 0; i < left; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", p[i]);
    text += hex;
  }
  return text;
}

std::string commandSummary(const PrinterStream& stream) {
  std::string text;
  for (const std::string& c : stream.commands) {
    if (!text.empty()) text += ", ";
    text += c;
  }
  return text;
}

namespace {

// Palette indices of the PNG, two bits per pixel.
constexpr unsigned char kPaper = 0, kDot = 1, kCutMark = 2;

// Packs 2-bit palette indices, leftmost pixel in the high bits.
void setPixel(std::vector<unsigned char>& line, size_t x, unsigned char index) {
  // Pixel 5 goes to byte 1 with shift 4. The old index is masked out first, as the line buffer is
  // reused from row to row.
  const unsigned shift = 6 - 2 * static_cast<unsigned>(x % 4);
  line[x / 4] = static_cast<unsigned char>((line[x / 4] & ~(3u << shift)) | (index << shift));
}

// One row of a cut mark: solid for a full cut; for a partial cut 12 pixels
// on, 6 off, with the middle eighth left uncut.
void cutMarkRow(std::vector<unsigned char>& line, size_t width, bool partial) {
  for (size_t x = 0; x < width; ++x) {
    // At a width of 384 this leaves pixels 168 to 215 uncut, 48 of them.
    const bool hinge = 8 * x >= 7 * width / 2 && 8 * x < 9 * width / 2;
    const bool drawn = !partial || (x % 18 < 12 && !hinge);
    setPixel(line, x, drawn ? kCutMark : kPaper);
  }
}

}  // namespace

bool writeBitmapPng(const PrinterStream& stream, const std::string& path) {
  // Without a picture the width is unknown, so a stream of feeds and cuts alone gives false and no
  // file is created.
  if (stream.rows.empty() || stream.widthBytes == 0) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so a failure in a later png call ends
  // in this cleanup.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  const size_t width = stream.widthBytes * 8;
  // Must equal the number of rows written below: each cut adds its mark rows to the paper's own.
  const size_t height = stream.rows.size() + kCutMarkRows * stream.cuts.size();
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 2, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[3] = {{255, 255, 255}, {0, 0, 0}, {230, 0, 0}};
  png_set_PLTE(png, info, palette, 3);
  png_write_info(png, info);
  std::vector<unsigned char> line((width + 3) / 4);
  size_t nextCut = 0;
  // Runs one step past the last row so that a cut at the very end is still drawn. Cuts are stored
  // in paper order, so one index is enough.
  for (size_t y = 0; y <= stream.rows.size(); ++y) {
    for (; nextCut < stream.cuts.size() && stream.cuts[nextCut].row <= y; ++nextCut) {
      cutMarkRow(line, width, stream.cuts[nextCut].partial);
      for (size_t r = 0; r < kCutMarkRows; ++r) png_write_row(png, line.data());
    }
    if (y == stream.rows.size()) break;
    const std::vector<unsigned char>& row = stream.rows[y];
    for (size_t x = 0; x < width; ++x) {
      // The highest bit is the leftmost dot. Bytes beyond a short or empty row count as paper.
      const bool dot = x / 8 < row.size() && ((row[x / 8] >> (7 - x % 8)) & 1);
      setPixel(line, x, dot ? kDot : kPaper);
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may only be written out here, so a full disk can show up first in fclose.
  return std::fclose(file) == 0;
}
