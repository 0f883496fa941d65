/*
 * Finds a global black/white threshold from a gray histogram and cuts page pictures at it. A
 * histogram is counted from page pixels or from a ready gray picture, then passed to a
 * single-precision search with a fallback of 128 or to a double-precision one without. The two
 * binarizers use the result differently: TrueCollorBitToOnebitWith cuts and packs row by row into
 * DataBin, while MonochromeConvert fills a temporary gray picture, packs that and frees it. The
 * functions share no mutable state of their own; histograms live on the caller's stack.
 */
#include "image/otsu.h"

#include <cmath>
#include <cstring>

#include "diag/log.h"
#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/gray.h"
#include "image/picture_size.h"
#include "image/row_binarize.h"
#include "image/uniform_bytes.h"

namespace {

using Histogram = int32_t[256];

// Counts the `height` page rows and knows nothing of added blank rows. Without a picture the
// histogram stays zero, which SingleSearch turns into 128 and DoubleSearch into 0.
void CountPageGrays(int32_t width, int32_t height, const uint8_t* picture, int32_t code, Histogram hist) {
  std::memset(hist, 0, sizeof(Histogram));
  if (picture == nullptr || width <= 0 || height <= 0) return;
  const int64_t stride = PagePictureStride(width);
  // Four partial histograms, so that runs of one level do not wait on the
  // previous increment of the same counter.
  int32_t partial[4][256] = {};
  uint8_t gray[image_rows::kRunDots];
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = picture + y * stride;
    for (int32_t x0 = 0; x0 < width; x0 += image_rows::kRunDots) {
      const int32_t count = width - x0 < image_rows::kRunDots ? width - x0 : image_rows::kRunDots;
      const uint8_t* run = row + 3 * static_cast<int64_t>(x0);
      // A run of one colour (blank paper) has one gray, counted at once.
      if (AllBytesAre(run, 3 * static_cast<size_t>(count), run[0])) {
        // One converted pixel stands for the whole run. The test compares bytes, so a run of a
        // colour whose three bytes differ takes the general path below even when it is uniform.
        GrayRow(run, 1, code, GrayChannelOrder::Byte0First, gray);
        partial[0][gray[0]] += count;
        continue;
      }
      GrayRow(run, count, code, GrayChannelOrder::Byte0First, gray);
      int32_t x = 0;
      // With count = 10 this loop takes pixels 0 to 7 in two passes and the next one adds pixels 8
      // and 9 to partial[0]. Which table receives a pixel does not matter, because the four are
      // summed at the end.
      for (; x + 4 <= count; x += 4) {
        ++partial[0][gray[x]];
        ++partial[1][gray[x + 1]];
        ++partial[2][gray[x + 2]];
        ++partial[3][gray[x + 3]];
      }
      for (; x < count; ++x) ++partial[0][gray[x]];
    }
  }
  for (int k = 0; k < 256; ++k) hist[k] = partial[0][k] + partial[1][k] + partial[2][k] + partial[3][k];
}

void CountGrays(int32_t width, int32_t height, const uint8_t* gray, Histogram hist) {
  std::memset(hist, 0, sizeof(Histogram));
  if (width <= 0 || height <= 0) return;
  if (gray == nullptr) {
    // The product is formed in 64 bits before it is narrowed to the counter's type.
    hist[0] = static_cast<int32_t>(static_cast<int64_t>(width) * height);
    return;
  }
  const int64_t n = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < n; ++i) ++hist[gray[i]];
}

// Number of pixels as the searches count them.
int64_t PixelCount(int32_t width, int32_t height) {
  return (width <= 0 || height <= 0) ? 0 : static_cast<int64_t>(width) * height;
}

// Single-precision search with the 128 fallback (the callers handle the
// manual override before they count).
uint8_t SingleSearch(const Histogram hist, int64_t pixels) {
  bool midLevels = false;
  // Levels 0 and 255 are left out of the test, so a picture already in pure black and white is cut
  // at 128 without a search. A level found here also means pixels is above 0 for the division
  // below.
  for (int k = 1; k <= 254; ++k) midLevels = midLevels || hist[k] > 0;
  if (!midLevels) return 128;

  const float n = static_cast<float>(pixels);
  float p[256];
  for (int k = 0; k < 256; ++k) p[k] = static_cast<float>(hist[k]) / n;

  float best = 0.0f;
  int result = 0;
  for (int t = 0; t < 256; ++t) {
    // The sums start afresh for every t, adding in the same order of k. Running sums would round
    // differently in single precision and could move the chosen level.
    float w0 = 0.0f, u0 = 0.0f, w1 = 0.0f, u1 = 0.0f;
    for (int k = 0; k < 256; ++k) {
      if (k <= t) {
        w0 += p[k];
        u0 += static_cast<float>(k) * p[k];
      } else {
        w1 += p[k];
        u1 += static_cast<float>(k) * p[k];
      }
    }
    const float uT = u0 + u1;
    const float m0 = u0 / w0;
    const float m1 = u1 / w1;
    const float d0 = m0 - uT;
    const float d1 = m1 - uT;
    // With half the pixels at 50 and half at 200, uT is 125 and each t from 50 to 199 scores 0.5 *
    // 75 * 75 * 2 = 5625. The strict comparison below keeps the first, 50.
    const float variance = (w0 * d0) * d0 + (w1 * d1) * d1;
    if (variance > best) {  // NaN (an empty class) never wins
      best = variance;
      result = t;
    }
  }
  // A picture of one middle level, such as solid gray 100, has an empty class at every t, so no
  // score wins and the result is 0.
  return static_cast<uint8_t>(result);
}

// Double-precision search with running sums.
uint8_t DoubleSearch(const Histogram hist, int64_t pixels) {
  double total = 0.0;
  for (int k = 0; k < 256; ++k) total += static_cast<double>(k) * hist[k];
  int64_t wB = 0;
  double sB = 0.0;
  double best = 0.0;
  int result = 0;
  for (int t = 0; t < 256; ++t) {
    wB += hist[t];
    // Skipping avoids a division by zero and loses nothing from sB: while wB is 0, hist[t] is 0 as
    // well.
    if (wB == 0) continue;
    const int64_t wF = pixels - wB;
    // Once the upper class is empty it stays empty, since wB never shrinks, so it does not matter
    // that sB is no longer updated.
    if (wF == 0) continue;
    sB += static_cast<double>(t) * hist[t];
    const double mB = sB / static_cast<double>(wB);
    const double mF = (total - sB) / static_cast<double>(wF);
    // This is the between-class variance times pixels squared, a constant factor that leaves the
    // ranking alone. Two pixels at 50 and two at 200 score 2 * 2 * 150 * 150 = 90000, which is
    // 5625 * 16.
    const double score = ((static_cast<double>(wB) * static_cast<double>(wF)) * (mB - mF)) * (mB - mF);
    if (score > best) {
      best = score;
      result = t;
    }
  }
  return static_cast<uint8_t>(result);
}

}  // namespace

void CutAtThreshold(const uint8_t* picture, int32_t width, int32_t height, int64_t rows, int32_t code,
                    GrayChannelOrder order, uint8_t threshold, uint8_t* gray) {
  if (width <= 0 || rows <= 0) return;
  const int64_t stride = PagePictureStride(width);
  for (int64_t y = 0; y < rows; ++y) {
    uint8_t* out = gray + y * width;
    // Rows from `height` on have no source in the picture, so they are filled without reading it.
    if (y >= height) {
      std::memset(out, 255, static_cast<size_t>(width));
      continue;
    }
    GrayRow(picture + y * stride, width, code, order, out);
    // The output row first holds the grays and is then overwritten in place. The comparison is
    // strict: threshold 100 leaves gray 100 black, and threshold 255 makes the whole row black.
    for (int32_t x = 0; x < width; ++x) out[x] = out[x] > threshold ? 255 : 0;
  }
}

void CutAndPackAtThreshold(const uint8_t* picture, int32_t width, int32_t height, int64_t rows, int32_t code,
                           GrayChannelOrder order, uint8_t threshold, uint8_t* DataBin) {
  // The lambda ignores the run's column and row because one threshold serves the whole page.
  image_rows::BinarizeRowsInto(picture, width, height, rows, code, order, DataBin,
                               [threshold](const uint8_t* gray, int32_t, int32_t count, int64_t, uint8_t* levels) {
                                 for (int32_t i = 0; i < count; ++i) levels[i] = gray[i] > threshold ? 255 : 0;
                               });
}

uint8_t myotsuWith(int32_t manualThreshold, int32_t width, int32_t height, const uint8_t* picture, int32_t code) {
  // Zero means "search"; other values are cut to 8 bits, so 300 gives 44.
  if (manualThreshold != 0) return static_cast<uint8_t>(manualThreshold);
  Histogram hist;
  CountPageGrays(width, height, picture, code, hist);
  return SingleSearch(hist, PixelCount(width, height));
}

uint8_t MonochromeConvertOtsu(int32_t width, int32_t height, const uint8_t* picture, int32_t code) {
  Histogram hist;
  CountPageGrays(width, height, picture, code, hist);
  return DoubleSearch(hist, PixelCount(width, height));
}

uint8_t GrayOtsuWith(int32_t manualThreshold, int32_t width, int32_t height, const uint8_t* gray) {
  if (manualThreshold != 0) return static_cast<uint8_t>(manualThreshold);
  Histogram hist;
  CountGrays(width, height, gray, hist);
  return SingleSearch(hist, PixelCount(width, height));
}

uint8_t GrayMonochromeConvertOtsu(int32_t width, int32_t height, const uint8_t* gray) {
  Histogram hist;
  CountGrays(width, height, gray, hist);
  return DoubleSearch(hist, PixelCount(width, height));
}

bool TrueCollorBitToOnebitWith(int32_t manualThreshold, int32_t width, int32_t height, int32_t height0,
                               const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size) {
  if (picture == nullptr) return false;
  const int64_t rows = static_cast<int64_t>(height) + height0;
  size_t workBytes = 0;
  if (!workPictureBytes(width, rows, 1, &workBytes)) {
    TraceLog("TrueCollorBitToOnebit GrayData==NULL\r\n");
    return false;
  }
  // The search gets `height`, not `rows`, so the white rows added after the page do not pull the
  // threshold upward.
  const uint8_t threshold = myotsuWith(manualThreshold, width, height, picture, code);
  logLine("DEBUG: ghold==%d\r\n", threshold);
  // Asked before the cut because CutAndPackAtThreshold does not check the size of DataBin itself.
  // The threshold has been logged by now even if packing is refused.
  const bool packed = PackingAccepted(width, static_cast<int32_t>(rows), DataBin, size);
  if (packed) {
    CutAndPackAtThreshold(picture, width, height, rows, code, GrayChannelOrder::Byte0First, threshold, DataBin);
    PackingDone(width, static_cast<int32_t>(rows), size);
    TraceLog("TrueCollorBitToOnebit:CreatDataBin sucess DataBinSize==%d\r\n", *size);
  } else {
    TraceLog("TrueCollorBitToOnebit:CreatDataBin failed \r\n");
  }
  return packed;
}

bool MonochromeConvert(int32_t width, int32_t height, const uint8_t* picture, int32_t code, uint8_t* DataBin,
                       int32_t* size) {
  if (picture == nullptr) return false;
  uint8_t* gray = NewWorkPicture(width, height);
  if (gray == nullptr) {
    TraceLog("MonochromeConvert GrayData==NULL\r\n");
    if (size != nullptr) *size = 0;
    return false;
  }
  const uint8_t threshold = MonochromeConvertOtsu(width, height, picture, code);
  TraceLog("MonochromeConvertOtsu  ghold==%d\r\n", threshold);
  // `height` is passed for both row counts, so no blank rows are added here.
  CutAtThreshold(picture, width, height, height, code, GrayChannelOrder::Byte0First, threshold, gray);
  TraceLog("MonochromeConvert:before CreatDataBin\r\n");
  const bool packed = CreatDataBin(gray, width, height, DataBin, size);
  TraceLog("MonochromeConvert:after CreatDataBin\r\n");
  if (packed) {
    TraceLog("MonochromeConvert:CreatDataBin sucess DataBinSize==%d\r\n", *size);
  } else {
    TraceLog("MonochromeConvert:CreatDataBin failed \r\n");
  }
  // The work picture belongs to this function and is released whether or not packing succeeded.
  FreeWorkPicture(gray);
  TraceLog("MonochromeConvert:after GrayData\r\n");
  return packed;
}
