// Page work of the printer application: a page picture in, the printer's
// command stream out through a PrinterSink (printer/printer_sink.h).
//
// The picture goes through the image cores with the job's settings as
// arguments (brightness and contrast, offset, binarization, inversion) and
// then through the page encoder (engine/page_encoder.h), as the filter's
// 8-bit pages do: for the same page and settings the bytes are the filter's.
// Nothing here reads or writes process-wide state: any number of jobs may
// run it at once, each on its own pictures, sink and events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/page_encoder.h"
#include "printer/printer_sink.h"

// The job's printing choices, in the codes of the filter's options. The
// defaults are those of the filter's printer descriptions.
struct PageSettings {
  int32_t method = 7;            // Imagealgorithm: 0, 2, 3, 7, 8, 9, 10, 11
  int32_t threshold = 0;         // Threshold 0..255 (0: automatic for Otsu)
  int32_t brightness = 0;        // -100..100
  int32_t contrast = 0;          // -100..100
  int32_t density = 4;           // 1..8
  int32_t paperMode = 0;         // MediaType: 0, 2, 3, 4
  int32_t openingFeed = 0;       // Openingfeed, in steps of 8 units
  int32_t afterFeed = -1;        // AfterFeed: -1 off, 0 on
  int32_t horizontalOffset = 0;  // in 24-dot steps, -100..100
  int32_t verticalOffset = 0;    // in 24-row steps, -100..100
  int32_t inversion = 0;         // Blackandwhiteinversion: 0 off, 1 on
  int32_t cutMode = 0;           // PaperCutMode 0..4
  int32_t cashDrawer = 0;        // CashDrawer 0..4
  int32_t trimBlank = 0;         // TrimBlank 0..2
};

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

// A binarized page: `rows` rows of `rowBytes` bytes from row `firstRow` of
// `bits`, 1 = a printed dot, the paper mode's blank rows included, then
// `blankFeedUnits` units fed instead of blank rows sent.
struct PackedPage {
  std::vector<unsigned char> bits;
  int32_t rowBytes = 0;
  int32_t firstRow = 0;
  int32_t rows = 0;
  int32_t blankFeedUnits = 0;
};

// Adjusts and binarizes the picture (changing it in place) into *page, then
// leaves out blank rows as the filter does for TrimBlank (trimBlankRows in
// image/packed_rows.h). Returns false with *error set when the method code
// is unknown, the binarizer fails or memory runs out.
bool preparePage(PagePicture& picture, const PageSettings& settings, PackedPage* page, std::string* error);

// The encoder's options for these settings, the cut after each page among
// them.
PrintOptions printOptionsFor(const PageSettings& settings);

// One copy of the page through the page encoder (initialise, density,
// alignment, raster images, the feed when afterFeed >= 0, the blank feed,
// the cut of cutMode 3 and 4), as the filter sends a colour copy. What the
// encoder says of the copy.
EncodeResult sendPageCopy(PrinterSink& sink, EncoderEvents& events, const PackedPage& page,
                          const PageSettings& settings);

// Bytes sent once per job before the first page (the cash drawer pulse of
// CashDrawer 1 and 3) and after the last one (cut of PaperCutMode 1 and 2,
// drawer pulse of CashDrawer 2 and 4). Empty when nothing is chosen.
std::vector<unsigned char> jobStartBytes(const PageSettings& settings);
std::vector<unsigned char> jobEndBytes(const PageSettings& settings);
