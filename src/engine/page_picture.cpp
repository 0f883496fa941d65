/*
 * Keeps a page's dots in one malloc block, sized first and then filled row by row.
 * resizePagePicture checks the size with pagePictureBytes, takes the memory and whitens it;
 * pagePictureRow then gives the rows to write. A page collected in gray passes through
 * expandPagePictureToRgb, which spreads its bytes inside the same, grown block. Row pointers taken
 * before a resize or an expansion must be fetched again, as realloc may move the block.
 */
#include "engine/page_picture.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "image/bitmap_pack.h"
#include "printer/commands.h"

PictureBytes::PictureBytes(PictureBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PictureBytes& PictureBytes::operator=(PictureBytes&& other) noexcept {
  if (this != &other) {
    reset();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PictureBytes::PictureBytes(const PictureBytes& other) { *this = other; }

PictureBytes& PictureBytes::operator=(const PictureBytes& other) {
  if (this == &other) return *this;
  reset();
  // The copy ends up empty when the source is empty or memory runs out.
  if (other.size_ > 0 && resize(other.size_)) std::memcpy(bytes_, other.bytes_, size_);
  return *this;
}

bool PictureBytes::resize(size_t size) {
  // Handled apart because realloc with size 0 behaves differently between C libraries.
  if (size == 0) {
    reset();
    return true;
  }
  void* grown = std::realloc(bytes_, size);
  // A failed realloc leaves the old block valid, so the members still describe it.
  if (!grown) return false;
  bytes_ = static_cast<unsigned char*>(grown);
  size_ = size;
  return true;
}

void PictureBytes::reset() {
  std::free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
}

size_t pagePictureBytes(int32_t width, int32_t height, int bytesPerDot) {
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(WitsStep(width)) > kMaxRasterBytesPerRow) return 0;
  // The RGB size is held to INT32_MAX for a gray picture too, so one accepted here can still be
  // expanded later.
  const uint64_t rgb = static_cast<uint64_t>(PagePictureStride(width)) * static_cast<uint64_t>(height);
  if (rgb > static_cast<uint64_t>(INT32_MAX)) return 0;
  if (bytesPerDot == 1) return static_cast<size_t>(width) * static_cast<size_t>(height);
  return static_cast<size_t>(rgb);
}

bool resizePagePicture(PagePicture& picture, int32_t width, int32_t height, int bytesPerDot) {
  picture.width = 0;
  picture.height = 0;
  picture.pixels.reset();
  bytesPerDot = bytesPerDot == 1 ? 1 : 3;
  picture.bytesPerDot = bytesPerDot;
  const size_t bytes = pagePictureBytes(width, height, bytesPerDot);
  if (bytes == 0 || !picture.pixels.resize(bytes)) return false;
  if (bytesPerDot == 1) {
    std::memset(picture.pixels.data(), 255, bytes);
  } else {
    const size_t stride = static_cast<size_t>(PagePictureStride(width));
    const size_t used = 3 * static_cast<size_t>(width);
    for (int32_t y = 0; y < height; ++y) {
      unsigned char* row = picture.pixels.data() + y * stride;
      std::memset(row, 255, used);
      std::memset(row + used, 0, stride - used);
    }
  }
  // Set last, so a refused size leaves 0 x 0 dots and no bytes.
  picture.width = width;
  picture.height = height;
  return true;
}

unsigned char* pagePictureRow(PagePicture& picture, int32_t y) {
  const size_t stride = picture.bytesPerDot == 1 ? static_cast<size_t>(picture.width)
                                                 : static_cast<size_t>(PagePictureStride(picture.width));
  return picture.pixels.data() + static_cast<size_t>(y) * stride;
}

bool expandPagePictureToRgb(PagePicture& picture) {
  if (picture.bytesPerDot != 1 || picture.pixels.empty()) {
    picture.bytesPerDot = 3;
    return true;
  }
  const size_t width = static_cast<size_t>(picture.width);
  const size_t stride = static_cast<size_t>(PagePictureStride(picture.width));
  // Growing keeps the gray bytes at the front; the pointer is taken afterwards because the block
  // may have moved. With width 2 and a stride of 8, row 1's gray bytes 2 and 3 go to 8..10 and
  // 11..13.
  if (!picture.pixels.resize(stride * static_cast<size_t>(picture.height))) return false;
  // From the last dot back: dot x of row y moves to y * stride + 3x, never
  // before y * width + x, so no gray byte is overwritten before it is read.
  unsigned char* bytes = picture.pixels.data();
  for (size_t y = static_cast<size_t>(picture.height); y-- > 0;) {
    const unsigned char* gray = bytes + y * width;
    unsigned char* rgb = bytes + y * stride;
    std::memset(rgb + 3 * width, 0, stride - 3 * width);
    for (size_t x = width; x-- > 0;) {
      const unsigned char v = gray[x];
      rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
    }
  }
  picture.bytesPerDot = 3;
  return true;
}
