#include "printer_stream.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace {

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

struct FixedCommand {
  unsigned char bytes[4];
  size_t length;       // bytes including a trailing parameter byte, if any
  bool hasParameter;   // the last byte is a parameter shown in the text
  const char* text;
};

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
    {{0x1B, 0x03, 0x01}, 3, false, "self test"},
    {{0x1B, 0x06, 0x01}, 3, false, "button print"},
    {{0x1B, 0x69}, 2, false, "cut full"},
    {{0x1B, 0x6D}, 2, false, "cut partial"},
    {{0x1D, 0x56, 0x41, 0x00}, 4, false, "cut full"},
    {{0x1D, 0x56, 0x42, 0x00}, 4, false, "cut partial"},
};

enum class Step { kDone, kNeedMore };

// Parses one command at stream.parsed when it is complete.
Step parseOne(PrinterStream& s, const std::function<void()>& onStatusQuery) {
  const unsigned char* p = s.bytes.data() + s.parsed;
  const size_t avail = s.bytes.size() - s.parsed;

  if (p[0] == 0x00) {
    size_t run = 0;
    while (run < avail && p[run] == 0x00) ++run;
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
  if (std::memcmp(p, kRaster, avail < 3 ? avail : 3) == 0) {
    if (avail < 8) return Step::kNeedMore;
    const size_t x = p[4] + 256u * p[5];
    const size_t y = p[6] + 256u * p[7];
    if (avail < 8 + x * y) return Step::kNeedMore;
    std::string text = "raster " + std::to_string(x) + "x" + std::to_string(y);
    if (p[3] != 0) text += " mode " + std::to_string(p[3]);
    s.commands.push_back(text);
    s.offsets.push_back(s.parsed);
    for (size_t r = 0; r < y; ++r) s.rows.emplace_back(p + 8 + r * x, p + 8 + (r + 1) * x);
    if (x > s.widthBytes) s.widthBytes = x;
    s.parsed += 8 + x * y;
    return Step::kDone;
  }

  for (const FixedCommand& c : kFixed) {
    const size_t prefix = c.hasParameter ? c.length - 1 : c.length;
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
    if (text == "status query") {
      ++s.statusQueries;
      if (onStatusQuery) onStatusQuery();
    }
    return Step::kDone;
  }

  char text[32];
  std::snprintf(text, sizeof text, "unknown 0x%02X", p[0]);
  s.commands.push_back(text);
  s.offsets.push_back(s.parsed);
  s.parsed += 1;
  return Step::kDone;
}

}  // namespace

void feedPrinterStream(PrinterStream& stream, const unsigned char* data, size_t count,
                       const std::function<void()>& onStatusQuery) {
  stream.bytes.insert(stream.bytes.end(), data, data + count);
  while (stream.parsed < stream.bytes.size()) {
    if (parseOne(stream, onStatusQuery) == Step::kNeedMore) break;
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
  if (p[0] == 0x1D && left >= 8) {
    const size_t x = p[4] + 256u * p[5];
    const size_t y = p[6] + 256u * p[7];
    return "raster " + std::to_string(x) + "x" + std::to_string(y) + ": " +
           std::to_string(left - 8) + " of " + std::to_string(x * y) + " bytes";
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

bool writeBitmapPng(const PrinterStream& stream, const std::string& path) {
  if (stream.rows.empty() || stream.widthBytes == 0) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  const auto width = static_cast<png_uint_32>(stream.widthBytes * 8);
  png_set_IHDR(png, info, width, static_cast<png_uint_32>(stream.rows.size()), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> line(stream.widthBytes);
  for (const std::vector<unsigned char>& row : stream.rows) {
    // In PNG gray 1 is white; the printer's 1 is a dot.
    for (size_t i = 0; i < line.size(); ++i)
      line[i] = static_cast<unsigned char>(~(i < row.size() ? row[i] : 0));
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}
