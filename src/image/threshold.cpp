/*
 * Cuts a page picture to packed black and white at one fixed gray level. The picture and its size
 * are checked first, then the output place through PackingAccepted; PackingDone follows only once
 * the rows are packed.
 */
#include "image/threshold.h"

#include "diag/log.h"
#include "diag/trace_log.h"
#include "image/bitmap_pack.h"
#include "image/otsu.h"
#include "image/picture_size.h"

bool ThresholdWith(int32_t manualThreshold, int32_t width, int32_t height, int32_t height0, const uint8_t* picture,
                   int32_t code, uint8_t* DataBin, int32_t* size) {
  if (picture == nullptr) return false;
  const int64_t rows = static_cast<int64_t>(height) + height0;
  size_t workBytes = 0;
  if (!workPictureBytes(width, rows, 1, &workBytes)) {
    TraceLog("Threshold GrayData==NULL\r\n");
    return false;
  }
  // Keeps the low 8 bits, so 300 cuts at 44.
  const uint8_t threshold = static_cast<uint8_t>(manualThreshold);
  logLine("DEBUG: ghold==%d\r\n", threshold);
  const bool packed = PackingAccepted(width, static_cast<int32_t>(rows), DataBin, size);
  if (packed) {
    CutAndPackAtThreshold(picture, width, height, rows, code, GrayChannelOrder::Byte2First, threshold, DataBin);
    PackingDone(width, static_cast<int32_t>(rows), size);
  } else {
    TraceLog("Threshold:CreatDataBin failed \r\n");
  }
  return packed;
}
