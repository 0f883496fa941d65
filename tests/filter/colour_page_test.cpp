// 8-bit pages: what the printer receives, bit for bit, against a reference
// model of the page path written here from its description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/colour_page.h"
#include "filter/filter_timing.h"
#include "filter_run_support.h"
#include "image/image_test_support.h"
#include "printer/commands.h"

namespace {

using Bytes = std::vector<unsigned char>;
using image_test::PagePicture;
using image_test::RefGray12;

// --- Reference model of the page path -----------------------------------

// A page as the raster carries it: red, green, blue per dot.
struct Rgb {
  uint8_t r, g, b;
};
struct ColourPicture {
  int w, h;
  std::vector<Rgb> px;
  // Rows lie one after another without padding, so dot (x, y) has index y * w + x. There is no
  // range check; refDataBin tests the shifted coordinates before it calls this.
  Rgb at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

// What the path is set to do; the defaults are those of the test PPD.
struct PathSettings {
  // These values are used twice: ppdFor writes them into the PPD options for the filter, and
  // refDataBin computes the expected picture from them. A new field has to be handled in both, or
  // the two sides no longer describe the same page.
  int brightness = 0, contrast = 0;
  int hOffset = 0, vOffset = 0;  // option values; 24 dots each
  int method = 0;
  int threshold = 128;
  int inversion = 0;
  int paperMode = 0;
};

// The brightness/contrast curve: single precision, clamped, truncated.
uint8_t refTone(int i, int B, int C) {
  if (B == 0 && C == 0) return static_cast<uint8_t>(i);
  const float c = static_cast<float>(C) / 100.0f;
  // The order of the two steps depends on the sign of the contrast. Above zero the brightness is
  // added first and then stretched along with the level; at zero or below the level is scaled
  // first and the brightness added last.
  if (C > 0) {
    const int h = std::clamp(i + B, 0, 255);
    // Contrast 100 would make the divisor 1 - c zero, so the curve becomes a step. With brightness
    // -100 an input of 205 gives h = 105 and so 0, while 255 gives h = 155 and so 255.
    if (C >= 100) return h > 127 ? 255 : 0;
    // Contrast 50 gives s = 2. Input 100 becomes (100 - 127.5) * 2 + 127.5 = 72.5, cut to 72;
    // input 191 becomes 254.5, cut to 254; input 192 becomes 256.5 and is clamped to 255.
    const float s = 1.0f / (1.0f - c);
    float j = (static_cast<float>(h) - 127.5f) * s;
    j = j + 127.5f;
    return static_cast<uint8_t>(static_cast<int>(std::clamp(j, 0.0f, 255.0f)));
  }
  // With contrast -50 and brightness 20, input 200 gives 72.5 * 0.5 + 127.5 = 163.75. That is cut
  // to 163 before the brightness is added, so the result is 183. The cut has to come before the
  // addition to keep this order of rounding.
  float v = (static_cast<float>(i) - 127.5f) * (1.0f + c);
  v = v + 127.5f;
  const int t = static_cast<int>(std::clamp(v, 0.0f, 255.0f));
  return static_cast<uint8_t>(std::clamp(t + B, 0, 255));
}

int refBlankRows(int paperMode) {
  // Only the low byte of the option counts: 258 is 0x102 and acts as mode 2 with 560 rows, while
  // -1 becomes 255 and falls through to the usual 120.
  const int m = paperMode & 0xFF;
  return m == 3 || m == 4 ? 0 : m == 2 ? 560 : 120;
}

// The packed picture the printer must receive for `pic` under `s`.
Bytes refDataBin(const ColourPicture& pic, const PathSettings& s) {
  const int w = pic.w, h = pic.h;
  const int dx = 24 * s.hOffset, dy = 24 * s.vOffset;
  // Tone, offset, then the pixels in blue, green, red order.
  PagePicture page(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // This maps a target dot back to its source, hence the opposite signs. With offsets 1 and 1,
      // target column 24 shows source column 0, and target row 0 shows source row 24, so the
      // picture moves right and up.
      const int sx = x - dx, sy = y + dy;
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
        // Dots the shifted picture does not cover are plain white and skip the tone curve, so a
        // negative brightness does not darken the margin.
        page.Set(x, y, 255, 255, 255);
        continue;
      }
      const Rgb p = pic.at(sx, sy);
      // The first byte of each stored dot is blue, so p[0] to p[2] in the gray step below mean
      // blue, green and red.
      page.Set(x, y, refTone(p.b, s.brightness, s.contrast), refTone(p.g, s.brightness, s.contrast),
               refTone(p.r, s.brightness, s.contrast));
    }
  const int height0 = refBlankRows(s.paperMode);
  // The blank rows belong to the picture data itself. They are packed and counted in the raster
  // image header and are not sent as a feed.
  const int rows = h + height0;
  std::vector<uint8_t> gray(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = page.Pixel(x, y);
      // Method 10 hands the red byte to the blue weight and the other way round.
      gray[static_cast<size_t>(y * w + x)] = s.method == 10 ? RefGray12(p[2], p[1], p[0]) : RefGray12(p[0], p[1], p[2]);
    }
  // Everything starts as white and cut() writes only the first h rows, so the height0 rows at the
  // end stay white for the threshold and pattern methods.
  std::vector<uint8_t> twoLevel(static_cast<size_t>(w * rows), 255);
  // The histogram is taken after tone and offset, so the white margin of a shifted page also
  // counts in the threshold searches.
  const std::vector<int> hist = image_test::RefHistogram(page);
  // The callback gets the gray value and the dot position and returns true for white. The position
  // matters only to the pattern methods, whose threshold changes from dot to dot.
  auto cut = [&](auto white) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        twoLevel[static_cast<size_t>(y * w + x)] = white(gray[static_cast<size_t>(y * w + x)], x, y) ? 255 : 0;
  };
  switch (s.method) {
    case 0: {
      // Zero asks for the searched threshold, and that test comes before the mask. A value of 256
      // is therefore not a request for the search but a fixed threshold of 0. A gray value equal
      // to the threshold turns black.
      const int t = s.threshold != 0 ? (s.threshold & 0xFF) : image_test::RefSingleSearch(hist, w * h);
      cut([t](int g, int, int) { return g > t; });
      break;
    }
    case 10: {
      // There is no search here: a threshold of 0 is taken literally and leaves only gray 0 black.
      const int t = s.threshold & 0xFF;
      cut([t](int g, int, int) { return g > t; });
      break;
    }
    // The pattern methods compare with >=, so a gray value equal to the pattern's threshold turns
    // white, the reverse of the fixed thresholds above.
    case 2: cut([](int g, int x, int y) { return g >= image_test::RefThreshold8(x, y); }); break;
    case 3: cut([](int g, int x, int y) { return g >= image_test::RefThreshold16(x, y); }); break;
    case 7:
      // The diffusion result replaces the whole buffer instead of going through cut(). RefDiffuse
      // gets height0 because RefPack then reads h + height0 rows from what it returns.
      twoLevel = image_test::RefDiffuse(gray, w, h, image_test::kRefFloydSteinberg,
                                        image_test::RefDoubleSearch(hist, w * h), height0);
      break;
    // Burkes works with the fixed threshold 137, while the other three diffusion methods take
    // theirs from the histogram search.
    case 8: twoLevel = image_test::RefDiffuse(gray, w, h, image_test::kRefBurkes, 137, height0); break;
    case 9:
      twoLevel =
          image_test::RefDiffuse(gray, w, h, image_test::kRefSierra, image_test::RefDoubleSearch(hist, w * h), height0);
      break;
    case 11:
      twoLevel =
          image_test::RefDiffuse(gray, w, h, image_test::kRefStucki, image_test::RefDoubleSearch(hist, w * h), height0);
      break;
    // ADD_FAILURE does not stop the function, so an unknown method marks the test as failed and
    // goes on to pack an all-white page.
    default: ADD_FAILURE() << "no reference for method " << s.method;
  }
  Bytes packed = image_test::RefPack(twoLevel, w, rows);
  // The complement belongs to the setting 0, not to 1. With the default, black dots end up as 1
  // bits and white ones as 0, as the full-black page in GrayPagesPrintAsTheyLook shows.
  if (s.inversion == 0)
    for (unsigned char& b : packed) b = static_cast<unsigned char>(~b);
  return packed;
}

PpdDefaults ppdFor(const PathSettings& s) {
  return {{"Brightness", s.brightness},
          {"Contrast", s.contrast},
          {"HorizontalOffset", s.hOffset},
          {"VerticalOffset", s.vOffset},
          {"Imagealgorithm", s.method},
          {"Threshold", s.threshold},
          {"Blackandwhiteinversion", s.inversion},
          {"MediaType", s.paperMode}};
}

// The raster page of `pic` (8 bits, RGB).
TestPage rasterOf(const ColourPicture& pic, unsigned copies = 1) {
  TestPage page{makePageHeader(static_cast<unsigned>(pic.w), static_cast<unsigned>(pic.h), 8, CUPS_CSPACE_RGB, copies),
                {}};
  for (const Rgb& p : pic.px) page.data.insert(page.data.end(), {p.r, p.g, p.b});
  return page;
}

// What the printer receives apart from status queries: the page-start
// ESC @, then per copy ESC @, density, alignment 1, one raster image per
// entry of `imageRows` (rows of `rowBytes` bytes taken in order from
// `packed`) and the feed.
Bytes refStream(const Bytes& packed, int rowBytes, const std::vector<int>& imageRows, int copies, unsigned char density,
                const Bytes& feed) {
  // Short pieces are appended byte by byte: GCC 12 warns (-Warray-bounds,
  // falsely) on inserting initializer lists into a small vector at -O3.
  auto append = [](Bytes& out, std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes) out.push_back(b);
  };
  Bytes out;
  // This reset stands outside the loop, so a page with zero copies still yields exactly these two
  // bytes.
  append(out, {0x1B, 0x40});
  for (int c = 0; c < copies; ++c) {
    append(out, {0x1B, 0x40, 0x1D, 0x83, density, 0x1B, 0x61, 0x01});
    // Each copy sends the same picture again from its first byte.
    size_t at = 0;
    for (int rows : imageRows) {
      // Width in bytes and height in rows are 16-bit values with the low byte first. 1120 rows are
      // 0x0460 and go out as 0x60 0x04, so no entry of imageRows may exceed 65,535.
      append(out, {0x1D, 0x76, 0x30, 0x00, static_cast<unsigned char>(rowBytes & 0xFF),
                   static_cast<unsigned char>(rowBytes >> 8), static_cast<unsigned char>(rows & 0xFF),
                   static_cast<unsigned char>(rows >> 8)});
      const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(rowBytes);
      // The entries of imageRows must not add up to more rows than `packed` holds, as the range is
      // not checked. A smaller sum would leave the end of the picture out of the expected stream.
      out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
      at += n;
    }
    out.insert(out.end(), feed.begin(), feed.end());
  }
  return out;
}

// The default feed of the test PPD: Openingfeed 2 -> 16 units.
const Bytes kDefaultFeed = {0x1B, 0x4A, 0x10};

// --- Test pictures -------------------------------------------------------

// Colour gradients, a noise band from a fixed seed and dark strokes on white.
ColourPicture variedPicture(int w, int h, uint32_t seed) {
  ColourPicture pic{w, h, {}};
  uint32_t state = seed;
  auto next = [&state] {
    // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same picture on
    // every platform.
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // and the remaining 24 supply the three colour bytes.
    return state >> 8;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb p{};
      if (y < h / 3) {
        // The gradient divides by w - 1 so that the last column reaches 255; the picture must be
        // at least two dots wide.
        p = {static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>(y * 255 / std::max(1, h / 3)),
             static_cast<uint8_t>(255 - x * 255 / (w - 1))};
      } else if (y < 2 * h / 3) {
        const uint32_t n = next();
        p = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16)};
      } else {
        // The strokes repeat every 7 columns and 6 rows: an upright two dots wide that breaks off
        // in row 5, and a bar five dots wide in row 2.
        const bool stroke = (x % 7 < 2 && y % 6 != 5) || (y % 6 == 2 && x % 7 < 5);
        p = stroke ? Rgb{40, 25, 30} : Rgb{250, 250, 245};
      }
      pic.px.push_back(p);
    }
  return pic;
}

// A synthetic landscape: sky, sun, two mountain ranges, a lake with ripples
// and a meadow, all in smooth gradients.
ColourPicture landscape(int w, int h) {
  ColourPicture pic{w, h, {}};
  const double horizon = h * 0.62;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      double r, g, b;
      // Row numbers grow downwards, so a ridge is the horizon minus a height. The sines move the
      // far ridge between 0.07 and 0.37 of the page height above the horizon.
      const double far = horizon - h * (0.22 + 0.10 * std::sin(fx * 9.0) + 0.05 * std::sin(fx * 23.0 + 1.0));
      const double near = horizon - h * (0.10 + 0.08 * std::sin(fx * 5.0 + 2.0) + 0.03 * std::sin(fx * 31.0));
      const double sunDx = x - w * 0.72, sunDy = y - h * 0.22;
      // The distance is measured in sun radii: below 1 lies the disc, and from 1 to 2 a glow that
      // fades out.
      const double sun = std::sqrt(sunDx * sunDx + sunDy * sunDy) / (h * 0.09);
      if (y < horizon) {
        // Later assignments paint over earlier ones: sky, sun, far range, near range. Changing the
        // order would put the sun in front of the mountains.
        r = 90 + 150 * fy, g = 140 + 100 * fy, b = 230 + 20 * fy;  // sky, lighter toward the horizon
        if (sun < 1.0)
          r = 255, g = 245, b = 200;
        else if (sun < 2.0)
          r += (255 - r) * (2.0 - sun) * 0.6, g += (245 - g) * (2.0 - sun) * 0.6;
        if (y > far) r = 110 - 40 * (y - far) / h * 4, g = 120 - 40 * (y - far) / h * 4, b = 150;  // far range
        if (y > near) r = 40 + 30 * fx, g = 70 + 40 * fx, b = 45;  // near range, dark green
      } else if (y < h * 0.82) {
        const double depth = (y - horizon) / (h * 0.2);
        r = 60 + 60 * depth, g = 100 + 50 * depth, b = 170 + 40 * depth;                     // lake
        if (std::sin(y * 1.3 + std::sin(x * 0.15) * 2.0) > 0.85) r += 60, g += 60, b += 50;  // ripples
      } else {
        const double d = (y - h * 0.82) / (h * 0.18);
        r = 120 - 60 * d + 20 * std::sin(x * 0.3), g = 170 - 50 * d, b = 60 - 30 * d;  // meadow
      }
      // The clamp must come before the cast, because converting a double outside the range of
      // uint8_t is undefined. Blue of a ripple near the lower shore can reach 170 + 40 + 50 = 260.
      auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
      pic.px.push_back({byte(r), byte(g), byte(b)});
    }
  return pic;
}

// Each column has one gray level, and the list repeats across the width: eight levels on 40 dots
// appear five times. The list must not be empty, since its size is the divisor.
ColourPicture uniformPicture(int w, int h, const std::vector<uint8_t>& columnLevels) {
  ColourPicture pic{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = columnLevels[static_cast<size_t>(x) % columnLevels.size()];
      pic.px.push_back({v, v, v});
    }
  return pic;
}

int countPrefix(const std::vector<std::string>& commands, const std::string& prefix) {
  // rfind with start position 0 can match only at the beginning of the string, which makes it a
  // prefix test. It serves for printer commands and for log lines alike.
  return static_cast<int>(
      std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// The commands of each copy (from its ESC @ to the next), the page-start
// ESC @ left out.
std::vector<std::vector<std::string>> commandsPerCopy(const PrinterStream& out) {
  std::vector<std::vector<std::string>> copies;
  // Only the first reset is taken as a page start. In a job of several pages the page-start reset
  // of a later page would count as a copy of its own, so this suits one-page jobs.
  bool pageStartSeen = false;
  for (const std::string& c : out.commands) {
    if (c == "init") {
      if (!pageStartSeen) {
        pageStartSeen = true;
        continue;
      }
      copies.emplace_back();
    }
    // Whatever comes before the first copy is dropped, such as status queries sent around the page
    // start.
    if (!copies.empty()) copies.back().push_back(c);
  }
  return copies;
}

// Handshake queries of each copy: those after its picture and feed.
std::vector<int> handshakeQueriesPerCopy(const PrinterStream& out) {
  std::vector<int> counts;
  for (const auto& copy : commandsPerCopy(out)) {
    // The search runs from the end to the last raster or feed command, so it also works for jobs
    // without a feed. Queries sent before or between the printing commands are not counted; in a
    // copy with neither command, all its queries are.
    const auto lastPrint = std::find_if(copy.rbegin(), copy.rend(), [](const std::string& c) {
      return c.rfind("raster", 0) == 0 || c.rfind("feed", 0) == 0;
    });
    counts.push_back(static_cast<int>(std::count(copy.rbegin(), lastPrint, "status query")));
  }
  return counts;
}

// Every copy ends with the status query (after its picture and feed).
void expectEachCopyEndsWithAQuery(const PrinterStream& out, int copies) {
  const std::vector<int> queries = handshakeQueriesPerCopy(out);
  // A failed ASSERT in a helper leaves only the helper, so the calling test carries on.
  ASSERT_EQ(static_cast<int>(queries.size()), copies) << commandSummary(out);
  // One query is the minimum, not the exact number, because a copy may ask again and the monitor's
  // own queries can fall into the same stretch.
  for (int q : queries) EXPECT_GE(q, 1) << commandSummary(out);
}

using ColourPageTest = FilterRunTest;

// --- Methods, tone, offset, threshold, inversion -----------------------------

struct PathCase {
  const char* name;
  PathSettings settings;
  ColourPicture picture;
};

TEST_F(ColourPageTest, PackedPictureMatchesTheReferenceBitForBit) {
  // A width of 45 is no multiple of 8 or 32, so the padding at the end of each row is compared
  // too.
  const ColourPicture varied = variedPicture(45, 30, 7);
  // Levels whose curve points are worked out by hand in the tone tests.
  const ColourPicture levels = uniformPicture(40, 12, {0, 100, 127, 128, 191, 192, 205, 255});
  // Each case starts from the default settings and changes only what it is about, so a failure
  // points at that one option.
  auto with = [](int method, auto change) {
    PathSettings s;
    s.method = method;
    change(s);
    return s;
  };
  auto none = [](PathSettings&) {};
  const PathCase cases[] = {
      {"method 0, Otsu", with(0, [](PathSettings& s) { s.threshold = 0; }), varied},
      {"method 0, manual threshold 100", with(0, [](PathSettings& s) { s.threshold = 100; }), varied},
      {"method 2, 8 x 8 pattern", with(2, none), varied},
      {"method 3, 16 x 16 pattern", with(3, none), varied},
      {"method 7, Floyd-Steinberg", with(7, none), varied},
      {"method 8, Burkes", with(8, none), varied},
      {"method 9, Sierra", with(9, none), varied},
      {"method 11, Stucki", with(11, none), varied},
      {"method 10, threshold 128", with(10, none), varied},
      {"method 10, threshold 40", with(10, [](PathSettings& s) { s.threshold = 40; }), varied},
      {"inversion on: no complement", with(10, [](PathSettings& s) { s.inversion = 1; }), varied},
      {"contrast 50", with(10, [](PathSettings& s) { s.contrast = 50; }), levels},
      {"brightness 50", with(10, [](PathSettings& s) { s.brightness = 50; }), levels},
      {"brightness -100, contrast 100",
       with(10, [](PathSettings& s) { s.brightness = -100, s.contrast = 100, s.threshold = 100; }), levels},
      {"contrast -50, brightness 20", with(0, [](PathSettings& s) { s.contrast = -50, s.brightness = 20; }), varied},
      {"offset 1, 1: 24 dots right, 24 rows up", with(7, [](PathSettings& s) { s.hOffset = 1, s.vOffset = 1; }),
       variedPicture(60, 40, 3)},
      {"offset -1, -1", with(2, [](PathSettings& s) { s.hOffset = -1, s.vOffset = -1; }), variedPicture(60, 40, 4)},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The options have to be in place before the filter starts, and each case sets the complete
    // list so that nothing carries over from the case before.
    usePpdOptions(ppdFor(c.settings));
    const FilterResult r = runFilter(runOf({rasterOf(c.picture)}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(splitLines(r.err).back(), "INFO: Ready to print.");
    EXPECT_EQ(unfinishedCommand(r.out), "");
    // Rows are padded to whole groups of 32 dots: 45 dots give 76 / 32 = 2 groups and so 8 bytes.
    const int rowBytes = (c.picture.w + 31) / 32 * 4;
    const Bytes packed = refDataBin(c.picture, c.settings);
    EXPECT_EQ(bytesWithout(r.out, "status query"),
              refStream(packed, rowBytes, {c.picture.h + 120}, 1, 0x03, kDefaultFeed));
  }
}

TEST_F(ColourPageTest, MethodLinesAndTraceOfOnePage) {
  const struct {
    int method;
    const char* line;
  } cases[] = {{0, "DEBUG: 611 bReturn -- 1."},  {2, "DEBUG: 622 bReturn=1"}, {3, "DEBUG: 633 bReturn=1"},
               {7, "DEBUG: 7351 bReturn -- 1."}, {8, "DEBUG: 660 bReturn=1"}, {9, "DEBUG: 670 bReturn=1"},
               {11, "DEBUG: 670 bReturn=1"},     {10, "DEBUG: 680 bReturn=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    usePpdOptions({{"Imagealgorithm", c.method}});
    const FilterResult r = runFilter(runOf({rasterOf(variedPicture(40, 6, 1))}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(countLines(r.err, c.line), 1);
    const int swap = lineIndex(r.err, "DEBUG: 512 -- do RGBToBGR.");
    ASSERT_GE(swap, 0);
    EXPECT_GT(lineIndex(r.err, "DEBUG: 547 -- OK."), swap);
    // 40 dots take 8 bytes per row, and 6 picture rows plus 120 blank ones make 126 rows, so the
    // buffer holds 8 * 126 = 1008 bytes.
    EXPECT_GT(lineIndex(r.err, "DEBUG: 585 witsStep -- 8,DataBinSize -- 1008."), swap);
    EXPECT_GE(lineIndex(r.err, "DEBUG: header.cupsHeight=6,pageHeight=0,height0=120."), 0);
    // Both buffer lines run on past their newline; the second one is ended.
    const int before = lineIndex(r.err, "DEBUG: Raw>Data Before outputarray -- curPagePos -- 0.");
    ASSERT_GT(before, 0);
    EXPECT_EQ(lineIndex(r.err, " -- 721DEBUG: RawData After outputarray -- curPagePos -- 1008."), before + 1);
    EXPECT_EQ(lineIndex(r.err, " -- 725"), before + 2);
    // The copy loop may begin only after the binarizer has reported its result.
    EXPECT_GT(lineIndex(r.err, "DEBUG: 710 i = 0."), lineIndex(r.err, c.line));
    EXPECT_GE(lineIndex(r.err, "DEBUG: page lastHeight -- 126"), 0);
  }
}

// --- Paper modes and the raster image header ---------------------------------

TEST_F(ColourPageTest, BlankRowsByPaperMode) {
  const struct {
    int paperMode;
    int height0;
  } cases[] = {{0, 120}, {2, 560}, {3, 0}, {4, 0}, {258, 560}, {-1, 120}};
  const ColourPicture pic = variedPicture(576, 1000, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paperMode);
    PathSettings s;
    s.paperMode = c.paperMode;
    usePpdOptions(ppdFor(s));
    const FilterResult r = runFilter(runOf({rasterOf(pic)}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // 576 dots fill 72 bytes exactly. The longest case has 1000 + 560 rows, which still fits into
    // one raster image.
    EXPECT_EQ(bytesWithout(r.out, "status query"),
              refStream(refDataBin(pic, s), 72, {1000 + c.height0}, 1, 0x03, kDefaultFeed));
    EXPECT_EQ(countLines(r.err, "DEBUG: 630 height0 -- " + std::to_string(c.height0) + "."), 1);
  }
}

TEST_F(ColourPageTest, HeaderOf576By1000) {
  const FilterResult r = runFilter(runOf({rasterOf(variedPicture(576, 1000, 6))}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // 0x48 is 72 bytes per row and 0x0460 is 1120 rows, that is 1000 picture rows and 120 blank
  // ones.
  const Bytes header = {0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x60, 0x04};
  const Bytes& out = r.out.bytes;
  const auto at = std::search(out.begin(), out.end(), header.begin(), header.end());
  ASSERT_NE(at, out.end());
  EXPECT_EQ(countLines(r.err, "DEBUG: 585 witsStep -- 72,DataBinSize -- 80640."), 1);
  // The first init opens the page, the second the single copy.
  EXPECT_EQ(printingCommands(r.out),
            (std::vector<std::string>{"init", "init", "density 3", "align 1", "raster 72x1120", "feed 16"}));
}

// --- Feed and density --------------------------------------------------------

TEST_F(ColourPageTest, FeedAndDensityAfterThePicture) {
  // An opening feed step is 8 units, so 5 gives 40 (0x28). 40 steps give 320, more than one feed
  // byte holds, and are split into 255 and 65. An option value of -1 stands for an absent option.
  const struct {
    const char* name;
    PpdDefaults options;
    unsigned char density;
    Bytes feed;
  } cases[] = {
      {"AfterFeed absent: no feed", {{"AfterFeed", -1}}, 0x03, {}},
      {"AfterFeed 0, Openingfeed 5", {{"AfterFeed", 0}, {"Openingfeed", 5}}, 0x03, {0x1B, 0x4A, 0x28}},
      {"Openingfeed 40: 255 + 65", {{"Openingfeed", 40}}, 0x03, {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x41}},
      {"Openingfeed absent: -8 units", {{"Openingfeed", -1}}, 0x03, {0x1B, 0x4A, 0xF8}},
      {"density absent", {{"Density", -1}}, 0xFF, kDefaultFeed},
      {"density 7", {{"Density", 7}}, 0x07, kDefaultFeed},
  };
  const ColourPicture pic = variedPicture(33, 9, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    usePpdOptions(c.options);
    // Two copies show that density and feed are repeated for each copy and not sent once per page.
    const FilterResult r = runFilter(runOf({rasterOf(pic, 2)}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(bytesWithout(r.out, "status query"),
              refStream(refDataBin(pic, PathSettings{}), 8, {129}, 2, c.density, c.feed));
    expectEachCopyEndsWithAQuery(r.out, 2);
  }
}

// --- Copies and the per-copy handshake ----------------------------------------

TEST_F(ColourPageTest, CopiesEachWaitForTheAnswerToThePreviousOne) {
  const ColourPicture pic = variedPicture(64, 20, 9);
  const Bytes packed = refDataBin(pic, PathSettings{});
  // Zero copies is a case of its own: the page is still counted in the log, but only the
  // page-start reset reaches the printer.
  for (int copies : {0, 1, 3}) {
    SCOPED_TRACE(copies);
    FilterRun run = runOf({rasterOf(pic, static_cast<unsigned>(copies))});
    run.answerDelayMs = 80;  // a copy that did not wait would start before its answer
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_GE(lineIndex(r.err, "PAGE: 1 " + std::to_string(copies)), 0);
    EXPECT_EQ(bytesWithout(r.out, "status query"), refStream(packed, 8, {140}, copies, 0x03, kDefaultFeed));
    expectEachCopyEndsWithAQuery(r.out, copies);
    EXPECT_EQ(countLines(r.err, "DEBUG: Status Process  -- Received reply."), copies);
    EXPECT_EQ(countLines(r.err, "INFO: Printer Status OK."), copies);
    const std::vector<std::string> lines = splitLines(r.err);
    EXPECT_EQ(countPrefix(lines, "DEBUG: Status Process Time -- Time2 -- 0."), copies);
    EXPECT_EQ(countPrefix(lines, "DEBUG: Status Process Time -- Time3 -- 0."), copies);  // 80 ms answers
    // Copy 0 has no predecessor to wait for, so the check starts at 1.
    for (int i = 1; i < copies; ++i) {
      // Copy i starts only after copy i - 1 received its reply.
      int replies = 0;
      for (const std::string& l : lines) {
        // Replies are counted only up to the line that announces copy i. If that line were absent,
        // the count would run to the end and give all the replies, which differs from i and fails.
        if (l == "DEBUG: 710 i = " + std::to_string(i) + ".") break;
        replies += l == "DEBUG: Status Process  -- Received reply.";
      }
      EXPECT_EQ(replies, i);
    }
    EXPECT_EQ(lines.back(), "INFO: Ready to print.");
  }
}

TEST_F(ColourPageTest, SilentPrinterDoesNotHoldTheCopiesForEver) {
  const ColourPicture pic = variedPicture(40, 8, 4);
  FilterRun run = runOf({rasterOf(pic, 2)});
  run.printer.silent = true;  // the monitor gives up after 600 ms of silence
  const FilterResult r = runFilter(run);
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(bytesWithout(r.out, "status query"),
            refStream(refDataBin(pic, PathSettings{}), 8, {128}, 2, 0x03, kDefaultFeed));
  // Exactly one query follows each copy: once the printer counts as silent, the copies do not ask
  // a second time.
  EXPECT_EQ(handshakeQueriesPerCopy(r.out), (std::vector<int>{1, 1})) << commandSummary(r.out);
  EXPECT_EQ(countLines(r.err, "DEBUG: No answer to the status query after copy 1 of 2."), 1);
  EXPECT_EQ(countLines(r.err, "DEBUG: No answer to the status query after copy 2 of 2."), 1);
  EXPECT_EQ(countLines(r.err, "INFO: Printer Status OK."), 0);
  EXPECT_EQ(splitLines(r.err).back(), "INFO: Ready to print.");
}

TEST_F(ColourPageTest, PrinterThatAnswersLateIsAskedAgain) {
  FilterRun run = runOf({rasterOf(variedPicture(40, 8, 4), 2)});
  // Beyond the 1000 ms of one attempt, well within the second one.
  run.env.push_back("RASTERTOVANTREL_COPY_ANSWER_MS=1000");
  run.env.push_back("RASTERTOVANTREL_SILENCE_MS=3600000");  // a late printer is no silent one
  // The first attempt ends at 1000 ms, so an answer after 1200 ms arrives during the second.
  run.answerDelayMs = 1200;
  const FilterResult r = runFilter(run);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(countLines(r.err, "DEBUG: Status Process  -- Received reply."), 2);
  EXPECT_EQ(countPrefix(splitLines(r.err), "WARNING: "), 0);
  // A copy asks again after 1000 ms; a late answer to an earlier query (of
  // the monitor or of the copy before) may also serve it.
  for (int queries : handshakeQueriesPerCopy(r.out)) {
    EXPECT_GE(queries, 1) << commandSummary(r.out);
    EXPECT_LE(queries, 2) << commandSummary(r.out);
  }
  expectEachCopyEndsWithAQuery(r.out, 2);
}

TEST_F(ColourPageTest, WithoutABackChannelTheCopiesGoOutWithoutWaiting) {
  const ColourPicture pic = variedPicture(40, 8, 4);
  for (BackChannelKind kind : {BackChannelKind::kClosed, BackChannelKind::kDevNull}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FilterRun run = runOf({rasterOf(pic, 3)});
    run.backChannel = kind;
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // The bytes must be the same as with an answering printer; only the wait is left out.
    EXPECT_EQ(bytesWithout(r.out, "status query"),
              refStream(refDataBin(pic, PathSettings{}), 8, {128}, 3, 0x03, kDefaultFeed));
    EXPECT_EQ(countPrefix(splitLines(r.err), "DEBUG: No back channel: copy "), 3);
  }
}

// --- Stops --------------------------------------------------------------------

TEST_F(ColourPageTest, MethodWithoutABinarizerIsAnError) {
  for (int method : {1, 4, 5, 6, 12, -1}) {
    SCOPED_TRACE(method);
    usePpdOptions({{"Imagealgorithm", method}});
    const FilterResult r = runFilter(runOf({rasterOf(variedPicture(16, 4, 1))}));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(splitLines(r.err).back(),
              "ERROR: Imagealgorithm " + std::to_string(method) + " selects no binarization method.");
    EXPECT_EQ(countLines(r.err, "INFO: Ready to print."), 0);
    EXPECT_GE(lineIndex(r.err, "PAGE: 1 1"), 0);
    // The method is rejected after the page has been opened, so the page-start reset is out, but
    // no copy has begun.
    EXPECT_EQ(printingCommands(r.out), (std::vector<std::string>{"init"}));
  }
}

// Error diffusion keeps only a window of rows: under an address-space
// limit on the filter (300 MB) that leaves room for the page buffer
// (150 MB) but not for 200 MB of gray values of the whole page, the page
// still prints. Sanitizer builds reserve far more address space, so the
// case runs only in plain builds.
TEST_F(ColourPageTest, ErrorDiffusionNeedsNoWholePageOfValues) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit does not work with sanitizers";
#else
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  usePpdOptions({{"Imagealgorithm", 7}});
  // 576 * 86800 dots take 149,990,400 bytes as RGB. Four bytes per dot for gray values would add
  // 199,987,200, and the sum of about 350 million exceeds the limit of 314,572,800.
  FilterRun run = runOf({makePatternPage(makePageHeader(576, 86800, 8, CUPS_CSPACE_RGB))});
  run.executable = "/usr/bin/prlimit";
  // prlimit takes the limit first and then the program to start with its arguments, so the
  // filter's usual arguments follow its path.
  run.args = {"--as=" + std::to_string(300ll << 20), RV_FILTER_PATH, "1", "user", "title", "1", ""};
  run.timeoutMs = 120000;
  const FilterResult r = runFilter(run);
  // Only the last 3000 characters of the log are shown, since that is where a failure is reported.
  EXPECT_EQ(r.exitStatus, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  EXPECT_EQ(countLines(r.err, "DEBUG: 7351 bReturn -- 1."), 1);
  EXPECT_EQ(splitLines(r.err).back(), "INFO: Ready to print.");
  EXPECT_GT(countPrefix(r.out.commands, "raster"), 0);
#endif
}

TEST_F(ColourPageTest, RowsWiderThanARasterImageAreAnError) {
  // 524281 dots round up to 16,384 groups of 32, which makes 65,536 bytes. The widest row that
  // fits is 524,256 dots with 65,532 bytes.
  const FilterResult r = runFilter(runOf({makePatternPage(makePageHeader(524281, 1, 8, CUPS_CSPACE_RGB))}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(),
            "ERROR: Rows of 524281 dots need 65536 bytes, more than the 65535 a raster image can hold.");
  EXPECT_EQ(countPrefix(r.out.commands, "raster"), 0);
}

TEST_F(ColourPageTest, DotsOfAnotherSizeAreRefused) {
  cups_page_header2_t rgbx = makePageHeader(16, 2, 8, CUPS_CSPACE_RGB);
  rgbx.cupsBitsPerPixel = 32;
  // 16 dots of 4 bytes are 64 bytes, so the header is consistent in itself and only the dot size
  // can be the reason for the refusal.
  rgbx.cupsBytesPerLine = 64;
  const FilterResult r = runFilter(runOf({makePatternPage(rgbx)}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(),
            "ERROR: Pages of 8 bits per colour in colour space 1 need 24 bits per dot, not 32.");
  EXPECT_EQ(countPrefix(r.out.commands, "raster"), 0);
}

TEST_F(ColourPageTest, OneBitRgbPagesAreRefused) {
  const FilterResult r = runFilter(runOf({makePatternPage(makePageHeader(64, 2, 1, CUPS_CSPACE_RGB))}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(), "ERROR: Pages of 1 bit per colour in colour space RGB (1) cannot be printed.");
  EXPECT_EQ(countPrefix(r.out.commands, "raster"), 0);
}

// --- Pictures beyond one raster image ---------------------------------------

TEST_F(ColourPageTest, LargePicturesGoOutWholeInSeveralRasterImages) {
  const struct {
    const char* name;
    int w, h;
    std::vector<int> imageRows;  // worked out by hand
  } cases[] = {
      // 72 x 50120 = 3,608,640 bytes: 43,690 rows fill 3,145,680 bytes of the buffer.
      {"576 x 50000: beyond the command buffer", 576, 50000, {43690, 6430}},
      // 4 x 70120 bytes fit the buffer, but the rows do not fit 16 bits.
      {"8 x 70000: beyond 65,535 rows", 8, 70000, {65535, 4585}},
  };
  // The blank rows take part in the split: 50,120 - 43,690 leaves 6,430 rows, and 70,120 - 65,535
  // leaves 4,585.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColourPicture pic{c.w, c.h, {}};
    pic.px.reserve(static_cast<size_t>(c.w) * static_cast<size_t>(c.h));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // The three channels depend on the position in different ways, so rows that are lost or
        // repeated at the seam between two images change the bytes.
        const uint8_t v = static_cast<uint8_t>((x * 5 + y * 3) & 0xFF);
        pic.px.push_back({v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(y & 0xFF)});
      }
    // The second copy checks that sending starts again at the top of the picture after a split
    // one.
    FilterRun run = runOf({rasterOf(pic, 2)});
    run.timeoutMs = 120000;
    const FilterResult r = runFilter(run);
    ASSERT_EQ(r.exitStatus, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(unfinishedCommand(r.out), "");
    const int rowBytes = (c.w + 31) / 32 * 4;
    const Bytes expected = refStream(refDataBin(pic, PathSettings{}), rowBytes, c.imageRows, 2, 0x03, kDefaultFeed);
    const Bytes got = bytesWithout(r.out, "status query");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    expectEachCopyEndsWithAQuery(r.out, 2);
  }
}

// --- Colour space K ------------------------------------------------------------

TEST_F(ColourPageTest, GrayPagesPrintAsTheyLook) {
  const int w = 50, h = 20;
  cups_page_header2_t header = makePageHeader(w, h, 8, CUPS_CSPACE_K);
  // One byte per dot and no padding: the loop below relies on this when it simply appends the
  // values.
  ASSERT_EQ(header.cupsBytesPerLine, 50u);
  TestPage page{header, {}};
  ColourPicture asRgb{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t k = static_cast<uint8_t>((x * 255 / (w - 1) + y * 3) & 0xFF);  // 255 = full black
      page.data.push_back(k);
      // In colour space K a high value means more ink, so the RGB page that looks the same has 255
      // - k in all three channels.
      const uint8_t v = static_cast<uint8_t>(255 - k);
      asRgb.px.push_back({v, v, v});
    }
  for (int method : {7, 2, 10}) {
    SCOPED_TRACE(method);
    PathSettings s;
    s.method = method;
    usePpdOptions(ppdFor(s));
    const FilterResult r = runFilter(runOf({page}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(bytesWithout(r.out, "status query"), refStream(refDataBin(asRgb, s), 8, {140}, 1, 0x03, kDefaultFeed));
  }
  // Full black stays black: every dot of the picture rows prints.
  TestPage black{header, Bytes(static_cast<size_t>(w * h), 255)};
  const FilterResult r = runFilter(runOf({black}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The decoded rows cover 20 picture rows, 120 blank rows and the 16 units of the default feed.
  ASSERT_EQ(r.out.rows.size(), static_cast<size_t>(h + 120 + 16));
  // 50 dots are six full bytes and two more bits, 0xC0. The padding after them must stay 0, or
  // extra dots would print at the right edge.
  EXPECT_EQ(r.out.rows[0], (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0x00}));
}

TEST_F(ColourPageTest, TwoPagesOfDifferentKindsFollowEachOther) {
  const ColourPicture first = variedPicture(64, 20, 11);
  const int w = 40, h = 8;
  TestPage second{makePageHeader(w, h, 8, CUPS_CSPACE_K, 2), {}};
  ColourPicture secondAsRgb{w, h, {}};
  for (int i = 0; i < w * h; ++i) {
    // The product is cut to its low byte. As 37 is odd, the first 256 dots run through every gray
    // value once.
    const uint8_t k = static_cast<uint8_t>(i * 37);
    second.data.push_back(k);
    secondAsRgb.px.push_back(
        {static_cast<uint8_t>(255 - k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(255 - k)});
  }
  // Both pages go through one run, so buffers or settings left over from the colour page would
  // show in the gray one.
  const FilterResult r = runFilter(runOf({rasterOf(first), second}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  Bytes expected = refStream(refDataBin(first, PathSettings{}), 8, {140}, 1, 0x03, kDefaultFeed);
  const Bytes page2 = refStream(refDataBin(secondAsRgb, PathSettings{}), 8, {128}, 2, 0x03, kDefaultFeed);
  expected.insert(expected.end(), page2.begin(), page2.end());
  EXPECT_EQ(bytesWithout(r.out, "status query"), expected);
  EXPECT_GE(lineIndex(r.err, "PAGE: 2 2"), 0);
}

// --- Cancel ------------------------------------------------------------------

TEST_F(ColourPageTest, SigtermDuringACopyLeavesNoPictureUnfinished) {
  FilterRun run = runOf({rasterOf(variedPicture(576, 3000, 8), 3)});
  // Slow reading keeps the filter busy sending, so the signal arrives while the second copy is
  // still on its way.
  run.readPauseMs = 2;
  // One picture is 72 * 3120 = 224,640 bytes, so 300,000 lies beyond the first copy and well
  // before the end of the second at about 449,000.
  run.sigtermAfterBytes = 300000;  // inside the second copy's picture of 224,640 bytes
  const FilterResult r = runFilter(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(unfinishedCommand(r.out), "");
  const std::vector<std::string> commands = printingCommands(r.out);
  EXPECT_LT(countPrefix(commands, "raster"), 3);
  // The comparison below steps back three commands from the end, which needs at least three to be
  // there.
  ASSERT_GE(r.out.commands.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(r.out.commands.end() - 3, r.out.commands.end()),
            (std::vector<std::string>{"zeros 600", "init", "init"}));
  EXPECT_EQ(splitLines(r.err).back(), "INFO: Job canceled.");
}

// --- Photo-like page with every method, written as PNG -----------------------

TEST_F(ColourPageTest, PhotoPrintsWithEveryMethod) {
  const ColourPicture photo = landscape(384, 288);
  const std::string dir = std::string(RV_BINARY_DIR) + "/artifacts/colour";
  std::filesystem::create_directories(dir);
  const struct {
    int method;
    int threshold;
    const char* file;
  } cases[] = {
      {2, 128, "method02_bayer8.png"}, {3, 128, "method03_bayer16.png"},      {7, 128, "method07_floyd_steinberg.png"},
      {8, 128, "method08_burkes.png"}, {9, 128, "method09_sierra.png"},       {11, 128, "method11_stucki.png"},
      {0, 0, "method00_otsu.png"},     {10, 128, "method10_threshold128.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PathSettings s;
    s.method = c.method;
    s.threshold = c.threshold;
    // Without blank rows and, through AfterFeed -1, without a feed, the PNG holds just the 288
    // rows of the photo.
    s.paperMode = 3;  // no blank rows
    PpdDefaults options = ppdFor(s);
    options["AfterFeed"] = -1;
    usePpdOptions(options);
    const FilterResult r = runFilter(runOf({rasterOf(photo)}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(bytesWithout(r.out, "status query"), refStream(refDataBin(photo, s), 48, {288}, 1, 0x03, {}));
    EXPECT_TRUE(writeBitmapPng(r.out, dir + "/" + c.file));
  }
}

// --- Helpers of the page path ------------------------------------------------

TEST(ColourPageHelpers, RowsPerRasterImage) {
  // {bytes per row, rows}: bounded by 65,535 rows and by 3,145,728 bytes.
  const int cases[][2] = {{72, 43690}, {4, 65535}, {48, 65535}, {65535, 48}, {65536, 0}, {0, 0}};
  // 3,145,728 / 72 is 43,690 whole rows. At 48 bytes the buffer would take 65,536 rows, so the
  // limit of 65,535 applies. A row of 65,536 bytes does not fit the 16-bit width and gives 0, as
  // does an empty row.
  for (const auto& c : cases) EXPECT_EQ(rowsPerRasterImage(c[0]), c[1]) << c[0];
}

TEST(ColourPageHelpers, ElapsedTime) {
  // The start value -1 makes a result that was never written fail the checks.
  long s = -1, us = -1;
  // The end has fewer microseconds than the start, so one second must be borrowed: 11.4 - 10.5
  // gives 0 s and 900,000 us, not 1 s and a negative rest.
  elapsedTime(timeval{10, 500000}, timeval{11, 400000}, &s, &us);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(us, 900000);
  elapsedTime(timeval{10, 500000}, timeval{12, 600001}, &s, &us);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(us, 100001);
}

}  // namespace
