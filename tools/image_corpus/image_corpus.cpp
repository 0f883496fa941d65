// Runs every binarizer and picture routine of the image library over a
// fixed corpus of pictures and settings and prints one line per case: the
// case, the result, the size and a hash of every output byte, followed by
// the library's log lines of that case. Built once against the current
// library and once against an older copy (scripts/check_image_identity.sh),
// the two outputs must be identical. Uses only the named routines, which
// both versions have.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/adaptive_threshold.h"
#include "image/bitmap_pack.h"
#include "image/block_threshold.h"
#include "image/blur.h"
#include "image/error_diffusion.h"
#include "image/floyd_steinberg_variants.h"
#include "image/offset.h"
#include "image/ordered_dither.h"
#include "image/otsu.h"
#include "image/rotate.h"
#include "image/scale.h"
#include "image/threshold.h"
#include "image/tone.h"
#include "printer/settings.h"
// The routines that read the settings live beside them where the image
// library reads none.
#if __has_include("printer/image_settings.h")
#include "printer/image_settings.h"
#endif
#if __has_include("diag/log.h")
#include "diag/log.h"
// Guards both collect() and its registration in main, so a build against a library without that
// header still compiles and its log lines are taken from standard error.
#define RV_HAS_LOG_HOOK 1
#endif

namespace {

// FNV-1a over bytes.
uint64_t hashBytes(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  // The multiplication wraps modulo 2^64 by design. Passing an earlier hash as `h` chains buffers
  // as if they were one, which runPage uses for picture and output.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The state wraps modulo 2^32 and the low 8 bits are dropped, as they repeat soonest in such a
// generator. Each draw moves the state on, so one draw more or less changes every pixel after it.
uint32_t nextRandom(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// Bytes per 24-bit row, rounded up to a multiple of four: w = 7 needs 21 bytes and gets (168 + 31)
// / 32 * 4 = 24, leaving 3 bytes of padding.
int64_t strideOf(int32_t w) { return (static_cast<int64_t>(w) * 24 + 31) / 32 * 4; }

enum Kind { kPhoto, kReceipt, kNoise, kFlat, kGradient };
// Indexed by Kind, so the order must follow the enum.
const char* kKindName[] = {"photo", "receipt", "noise", "flat", "gradient"};

// Page pictures in the raster's byte order; padding bytes hold noise, so a
// routine that read them would show it.
std::vector<uint8_t> makePicture(Kind kind, int32_t w, int32_t h, uint32_t seed) {
  // The 16 bytes past the last row keep the vector from being empty when w or h is 0, and runPage
  // hashes them too, so a stray write there changes the result.
  std::vector<uint8_t> p(static_cast<size_t>(strideOf(w) * h + 16));
  uint32_t s = seed * 2654435761u + static_cast<uint32_t>(kind);
  // Noise goes in first, over the whole buffer; the loop below then overwrites just 3 * w bytes of
  // each row.
  for (auto& b : p) b = static_cast<uint8_t>(nextRandom(s));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* px = &p[static_cast<size_t>(y * strideOf(w) + 3 * x)];
      int r, g, b;
      // Ranges from -8 to 8. It is drawn for every pixel, even for kinds that ignore it.
      const int n = static_cast<int>(nextRandom(s) % 17) - 8;
      switch (kind) {
        case kPhoto:
          r = 60 + (x * 150) / (w > 1 ? w : 1) + n;
          g = 90 + ((y * 7 + x * 3) % 140) + n;
          b = 200 - (y * 120) / (h > 1 ? h : 1) + n;
          // A bright disc around (w/2, h/3) with radius w/4: for w = 576 the limit is 20736, which
          // is 144 squared. For w below 4 the limit is 0 and there is no disc.
          if (((x - w / 2) * (x - w / 2) + (y - h / 3) * (y - h / 3)) < (w * w) / 16) r = 250, g = 230, b = 180 + n;
          break;
        case kReceipt: {
          const bool ink = (y % 24 > 4 && y % 24 < 18) && ((x / 3 + y / 24) % 5 != 0) && ((x * 7 + y) % 11 < 5);
          // `n & 7` is 0 to 7 for negative n as well (-8 gives 0, -1 gives 7), so ink lies between
          // 10 and 17 on paper of 255.
          r = g = b = ink ? 10 + (n & 7) : 255;
          break;
        }
        case kNoise:
          r = static_cast<int>(nextRandom(s) & 0xFF);
          g = static_cast<int>(nextRandom(s) & 0xFF);
          b = static_cast<int>(nextRandom(s) & 0xFF);
          break;
        case kFlat: r = g = b = 128; break;
        default:
          // Dividing by w - 1 lets the last column reach exactly 255; a picture one pixel wide
          // divides by 1 instead of 0. The next two lines do the same for height and diagonal.
          r = (x * 255) / (w > 1 ? w - 1 : 1);
          g = (y * 255) / (h > 1 ? h - 1 : 1);
          b = ((x + y) * 255) / (w + h > 2 ? w + h - 2 : 1);
          break;
      }
      auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      px[0] = clamp(r);
      px[1] = clamp(g);
      px[2] = clamp(b);
    }
  return p;
}

// Emptied by startCase, filled by the hook and by endCase, and read by report, which therefore has
// to come after endCase.
std::string logged;  // the current case's log lines

#ifdef RV_HAS_LOG_HOOK
void collect(void*, const char* line) { logged += line; }
#endif

// Reads the current library's lines from its hook and the older library's
// from standard error (redirected into a file per case).
FILE* errorCapture = nullptr;
int savedError = -1;
// Points descriptor 2 at a fresh temporary file. The flush comes first so that text still buffered
// goes to the old target. There is one saved descriptor, so cases cannot nest; each call needs its
// endCase.
void startCase() {
  logged.clear();
  std::fflush(stderr);
  errorCapture = std::tmpfile();
  savedError = dup(2);
  dup2(fileno(errorCapture), 2);
}
void endCase() {
  // Flushed while descriptor 2 still points at the capture file, or buffered lines of this case
  // would escape to the real standard error.
  std::fflush(stderr);
  dup2(savedError, 2);
  close(savedError);
  // The duplicated descriptor shares its file position with this stream, so after the case's
  // writes it stands at the end of the file.
  std::rewind(errorCapture);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, errorCapture)) > 0) logged.append(buf, n);
  std::fclose(errorCapture);
}

void report(const std::string& name, int result, int64_t size, uint64_t hash) {
  std::printf("%s result=%d size=%lld hash=%016llx\n", name.c_str(), result, static_cast<long long>(size),
              static_cast<unsigned long long>(hash));
  if (!logged.empty()) {
    std::string quoted;
    // Line ends are written as visible escapes, so the log of a case stays on one output line
    // however many lines it had.
    for (char c : logged) quoted += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    std::printf("  log: %s\n", quoted.c_str());
  }
}

using PageBinarizer = bool (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);
struct Method {
  int code;
  const char* name;
  PageBinarizer run;
};
// main's seed counter runs on through this table, so inserting or moving an entry changes the
// pictures of the methods after it.
const Method kMethods[] = {
    {0, "otsu", TrueCollorBitToOnebit},   {2, "bayer8", makeDitherBayer8},
    {3, "bayer16", makeDitherBayer16},    {7, "fs7351", ErrorDiffusionFloydSteinberg7351},
    {8, "burkes", ErrorDiffusionBurkes},  {9, "sierra", ErrorDiffusionSierra},
    {11, "stucki", ErrorDiffusionStucki}, {10, "threshold", Threshold},
};

// One colour-path case: tone, offset, swap, binarize, inversion.
void runPage(const Method& m, Kind kind, int32_t w, int32_t h, int32_t h0, int32_t code, int32_t manual,
             int32_t brightness, int32_t contrast, int32_t dx, int32_t dy, int32_t inversion, int32_t sizeDelta,
             uint32_t seed) {
  std::vector<uint8_t> picture = makePicture(kind, w, h, seed);
  // Set for every case because it is a global: otherwise the manual threshold of one case would
  // carry over into the next.
  settingsThermalSensitivity.threshholdByManual = manual;
  // One bit per pixel, rows padded to four bytes: w = 33 gives 64 / 32 * 4 = 8. The buffer holds h
  // + h0 such rows.
  const int64_t step = (static_cast<int64_t>(w) + 31) / 32 * 4;
  const int64_t bytes = step * (static_cast<int64_t>(h) + h0);
  // The fill value and the 64 spare bytes are hashed too, so bytes left unwritten or written past
  // the end show up in the result.
  std::vector<uint8_t> out(static_cast<size_t>(bytes + 64), 0xA5);
  // A nonzero delta misstates the size to the routine; the spare bytes above cover the one byte
  // over that main tries.
  int32_t size = static_cast<int32_t>(bytes) + sizeDelta;
  startCase();
  f_BrightContrastPS(picture.data(), w, h, 3 * w, brightness, contrast);
  f_XYOfffset(picture.data(), w, h, 3 * w, 24 * dx, 24 * dy);
  TrueCollorRGBToBGR(w, h, picture.data());
  const bool ok = m.run(w, h, h0, picture.data(), code, out.data(), &size);
  // Runs just after success, over the size the routine left behind. An inversion of 0 turns the
  // bits over; other values, such as 1 and 5, leave them.
  if (ok && inversion == 0) DoTurnOver(out.data(), size);
  endCase();
  char name[256];
  std::snprintf(name, sizeof name, "page %s %s %dx%d+%d code=%d manual=%d tone=%d/%d offset=%d/%d inv=%d delta=%d",
                m.name, kKindName[kind], w, h, h0, code, manual, brightness, contrast, dx, dy, inversion, sizeDelta);
  // The picture is hashed first, so what tone, offset and swap did to it counts even when the
  // binarizer refuses the case.
  report(name, ok, size, hashBytes(out.data(), out.size(), hashBytes(picture.data(), picture.size())));
}

using PlainBinarizer = bool (*)(int32_t, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);

void runLibrary(Kind kind, int32_t w, int32_t h, int32_t code, uint32_t seed) {
  const std::vector<uint8_t> picture = makePicture(kind, w, h, seed);
  const int64_t step = (static_cast<int64_t>(w) + 31) / 32 * 4;
  const struct {
    const char* name;
    PlainBinarizer run;
  } plain[] = {{"MonochromeConvert", MonochromeConvert},
               {"InterlImageAdaptiveThreshold", InterlImageAdaptiveThreshold},
               {"ErrorDiffusionFloydSteinberg", ErrorDiffusionFloydSteinberg},
               {"FloydSteinberg", FloydSteinberg}};
  for (const auto& p : plain) {
    std::vector<uint8_t> out(static_cast<size_t>(step * h + 8), 0x5A);
    int32_t size = static_cast<int32_t>(step * h);
    startCase();
    const bool ok = p.run(w, h, picture.data(), code, out.data(), &size);
    endCase();
    char name[200];
    std::snprintf(name, sizeof name, "lib %s %s %dx%d code=%d", p.name, kKindName[kind], w, h, code);
    report(name, ok, size, hashBytes(out.data(), out.size()));
  }
  {
    std::vector<uint8_t> out(static_cast<size_t>(step * h + 8), 0x5A);
    int32_t size = static_cast<int32_t>(step * h);
    startCase();
    const bool ok = minicut(picture.data(), code, w, h, 16, 12, 0.5f, 20, out.data(), &size);
    endCase();
    char name[200];
    std::snprintf(name, sizeof name, "lib minicut %s %dx%d code=%d", kKindName[kind], w, h, code);
    report(name, ok, size, hashBytes(out.data(), out.size()));
  }
  for (int fast = 0; fast < 2; ++fast) {
    // The blurs work in place, so each one starts from a new copy of the shared picture.
    std::vector<uint8_t> copy = picture;
    startCase();
    const bool ok = fast ? GaussianBlurFast(w, h, copy.data()) : GaussianBlur(w, h, copy.data());
    endCase();
    char name[200];
    std::snprintf(name, sizeof name, "lib blur%s %s %dx%d", fast ? "Fast" : "", kKindName[kind], w, h);
    report(name, ok, 0, hashBytes(copy.data(), static_cast<size_t>(strideOf(w) * h)));
  }
  for (int bilinear = 0; bilinear < 2; ++bilinear) {
    int nw = 0, nh = 0, nr = 0;
    startCase();
    unsigned char* z = f_Zoom(picture.data(), w, h, 0, &nw, &nh, 0.66f, 1.37f, &nr, bilinear);
    endCase();
    char name[200];
    std::snprintf(name, sizeof name, "lib zoom bilinear=%d %s %dx%d", bilinear, kKindName[kind], w, h);
    // Both dimensions are packed into the size column: 26 by 39 prints as 2600039. A null result
    // hashes as 0.
    report(name, z != nullptr, static_cast<int64_t>(nw) * 100000 + nh,
           z ? hashBytes(z, static_cast<size_t>(strideOf(nw) * nh)) : 0);
    std::free(z);
    startCase();
    unsigned char* r = f_Rotate(picture.data(), w, h, static_cast<int>(strideOf(w)), 37, &nw, &nh, &nr, bilinear);
    endCase();
    std::snprintf(name, sizeof name, "lib rotate37 bilinear=%d %s %dx%d", bilinear, kKindName[kind], w, h);
    // Rows are measured by the returned `nr` here, while the zoom case computes them with
    // strideOf(nw).
    report(name, r != nullptr, static_cast<int64_t>(nw) * 100000 + nh,
           r ? hashBytes(r, static_cast<size_t>(nr) * nh) : 0);
    std::free(r);
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef RV_HAS_LOG_HOOK
  setLogHook(collect, nullptr);
#endif
  const bool withHuge = argc > 1 && std::strcmp(argv[1], "--huge") == 0;
  settingsThermalSensitivity = {};
  const int32_t widths[] = {1, 7, 9, 31, 33, 576, 577};
  const int32_t heights[] = {1, 2, 3, 17};
  const Kind kinds[] = {kPhoto, kReceipt, kNoise, kFlat, kGradient};
  // Each case takes the next number, so its picture depends on its place in the run. Since --huge
  // inserts cases, both outputs must be made with the same choice.
  uint32_t seed = 1;
  for (const Method& m : kMethods) {
    // Small pages of every shape and kind, with and without blank rows.
    for (int32_t w : widths)
      for (int32_t h : heights)
        for (Kind k : kinds)
          for (int32_t h0 : {0, 2, 120}) runPage(m, k, w, h, h0, 12, 0, 0, 0, 0, 0, 0, 0, seed++);
    // Settings: gray codes, manual thresholds, tone, offsets, inversion.
    for (int32_t code : {0, 1, 3, 4, 6, 10, 11, 13, -5, 99})
      runPage(m, kPhoto, 37, 23, 5, code, 0, 0, 0, 0, 0, 0, 0, seed++);
    // Covers both ends of the byte range and values outside it.
    for (int32_t manual : {0, 1, 100, 137, 254, 255, 300, -1})
      runPage(m, kPhoto, 41, 19, 3, 12, manual, 0, 0, 0, 0, 0, 0, seed++);
    const int32_t tones[][2] = {{0, 0},   {30, 0},    {-40, 0},    {0, 50}, {0, -50},
                                {20, 99}, {-10, 100}, {100, -100}, {-1, -1}};
    for (const auto& t : tones) runPage(m, kPhoto, 200, 60, 0, 12, 0, t[0], t[1], 0, 0, 0, 0, seed++);
    const int32_t offsets[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, -1}, {3, -2}, {100, 100}, {-100, 0}};
    for (const auto& o : offsets) runPage(m, kReceipt, 200, 60, 0, 12, 0, 0, 0, o[0], o[1], 0, 0, seed++);
    for (int32_t inv : {0, 1, 5}) runPage(m, kReceipt, 576, 40, 120, 12, 0, 0, 0, 0, 0, inv, 0, seed++);
    // Refused sizes: one byte short and one byte over; empty pictures.
    for (int32_t delta : {-1, 1}) runPage(m, kPhoto, 33, 5, 2, 12, 0, 0, 0, 0, 0, 0, delta, seed++);
    // Width 0 gives a stride of 0 and so a claimed size of 0; the next case has no picture rows
    // but still 3 blank ones, 12 bytes.
    runPage(m, kPhoto, 0, 5, 2, 12, 0, 0, 0, 0, 0, 0, 0, seed++);
    runPage(m, kPhoto, 16, 0, 3, 12, 0, 0, 0, 0, 0, 0, 0, seed++);
    // Full pages: a photo and a receipt of 576 x 4000 with the filter's blank rows.
    for (Kind k : {kPhoto, kReceipt}) runPage(m, k, 576, 4000, 120, 12, 0, 0, 0, 0, 0, 0, 0, seed++);
    runPage(m, kNoise, 577, 1500, 560, 12, 0, 10, 10, -1, -1, 1, 0, seed++);
    // The picture alone takes 1728 * 65535 bytes, about 113 MB, for each method.
    if (withHuge) runPage(m, kPhoto, 576, 65535, 120, 12, 0, 0, 0, 1, 1, 0, 0, seed++);
  }
  // These 120 calls print 11 cases each: four plain binarizers, minicut, two blurs, two zooms and
  // two rotations.
  for (int32_t w : {1, 7, 9, 40, 577})
    for (int32_t h : {1, 2, 3, 29})
      for (Kind k : {kPhoto, kNoise, kReceipt})
        for (int32_t code : {12, 3}) runLibrary(k, w, h, code, seed++);
  return 0;
}
