// The page picture the printer application collects a page into, as the
// receipt job (engine/receipt_job.h) takes it. What the picture becomes on
// paper is the receipt engine's work: the same page and settings give the
// filter's bytes. Nothing here reads or writes process-wide state.
#pragma once

#include <cstddef>
#include <cstdint>

// A picture's bytes, from malloc, so that a gray picture can grow into its
// RGB form where it lies (realloc moves the pages of a large block without
// copying them). Copying copies the bytes.
class PictureBytes {
 public:
  PictureBytes() = default;
  ~PictureBytes() { reset(); }
  PictureBytes(PictureBytes&& other) noexcept;
  PictureBytes& operator=(PictureBytes&& other) noexcept;
  PictureBytes(const PictureBytes& other);
  PictureBytes& operator=(const PictureBytes& other);

  unsigned char* data() { return bytes_; }
  const unsigned char* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // `size` bytes, the first min(size, size()) kept, the rest undefined;
  // false (nothing changed) when memory runs out.
  bool resize(size_t size);
  void reset();

 private:
  unsigned char* bytes_ = nullptr;
  size_t size_ = 0;
};

// A page picture: `height` rows of `width` dots. As the receipt job takes
// it (bytesPerDot 3): R, G, B per dot, 255 white, rows
// PagePictureStride(width) bytes apart, the row fill 0. A gray page is
// collected with one byte per dot (bytesPerDot 1, rows `width` bytes apart,
// 255 white) and becomes the RGB picture with expandPagePictureToRgb.
struct PagePicture {
  int32_t width = 0;
  int32_t height = 0;
  int bytesPerDot = 3;
  PictureBytes pixels;
};

// The bytes a picture of width x height dots holds with `bytesPerDot`
// (1 or 3); 0 for a size that resizePagePicture refuses.
size_t pagePictureBytes(int32_t width, int32_t height, int bytesPerDot);

// Sizes `picture` to width x height white dots of `bytesPerDot` (1 or 3;
// fill bytes 0). Returns false (picture left empty) when the size is not
// positive or above the limits of a raster image (65535 bytes per packed
// row) or of memory.
bool resizePagePicture(PagePicture& picture, int32_t width, int32_t height, int bytesPerDot = 3);

// Row y of the picture (y < height), of width x bytesPerDot bytes. Not
// bounds-checked.
unsigned char* pagePictureRow(PagePicture& picture, int32_t y);

// A gray picture becomes the RGB picture of the same dots (each gray byte
// three times, the row fill 0), in its own block grown where possible; an
// RGB picture is left as it is. False when memory runs out (the picture
// unchanged).
bool expandPagePictureToRgb(PagePicture& picture);
