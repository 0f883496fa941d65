#include "image/threshold.h"

#include <cstdio>

#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/otsu.h"
#include "printer/settings.h"

bool Threshold(int32_t width, int32_t height, int32_t height0, const uint8_t* picture, int32_t code,
               uint8_t* DataBin, int32_t* size) {
  if (picture == nullptr) return false;
  const int64_t rows = static_cast<int64_t>(height) + height0;
  uint8_t* gray = NewWorkPicture(width, rows);
  if (gray == nullptr) {
    TraceLog("Threshold GrayData==NULL\r\n");
    return false;
  }
  const uint8_t threshold = static_cast<uint8_t>(GetThreshholdByManual());
  std::fprintf(stderr, "DEBUG: ghold==%d\r\n", threshold);
  CutAtThreshold(picture, width, height, rows, code, GrayChannelOrder::Byte2First, threshold, gray);
  const bool packed = CreatDataBin(gray, width, static_cast<int32_t>(rows), DataBin, size);
  if (!packed) TraceLog("Threshold:CreatDataBin failed \r\n");
  FreeWorkPicture(gray);
  return packed;
}
