// The page picture the printer application collects a page into, as the
// receipt job (engine/receipt_job.h) takes it. What the picture becomes on
// paper is the receipt engine's work: the same page and settings give the
// filter's bytes. Nothing here reads or writes process-wide state.
#pragma once

#include <cstdint>
#include <vector>

// A page picture: `height` rows of `width` dots, 3 bytes per dot (R, G, B;
// 255 white), rows PagePictureStride(width) bytes apart, the row fill 0.
struct PagePicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<unsigned char> pixels;
};

// Sizes `picture` to width x height white dots (fill bytes 0). Returns false
// (picture left empty) when the size is not positive or above the limits of
// a raster image (65535 bytes per packed row) or of memory.
bool resizePagePicture(PagePicture& picture, int32_t width, int32_t height);

// Row y of the picture (y < height). Not bounds-checked.
unsigned char* pagePictureRow(PagePicture& picture, int32_t y);
