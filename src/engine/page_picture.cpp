#include "engine/page_picture.h"

#include <cstring>
#include <new>

#include "image/bitmap_pack.h"
#include "printer/commands.h"

bool resizePagePicture(PagePicture& picture, int32_t width, int32_t height) {
  picture.width = 0;
  picture.height = 0;
  picture.pixels.clear();
  picture.pixels.shrink_to_fit();
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(WitsStep(width)) > kMaxRasterBytesPerRow) return false;
  const uint64_t bytes = static_cast<uint64_t>(PagePictureStride(width)) * static_cast<uint64_t>(height);
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return false;
  try {
    picture.pixels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  for (int32_t y = 0; y < height; ++y)
    std::memset(picture.pixels.data() + y * stride, 255, 3 * static_cast<size_t>(width));
  picture.width = width;
  picture.height = height;
  return true;
}

unsigned char* pagePictureRow(PagePicture& picture, int32_t y) {
  return picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(PagePictureStride(picture.width));
}
