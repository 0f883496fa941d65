// The page pipeline: from a page picture to the rows a printer receives,
// once for both front ends. Brightness and contrast, offset, the red/blue
// exchange, the paper mode's blank rows, the binarizer of the method code
// (image/binarizer_registry.h), inversion, the print head's width and the
// blank rows left out (TrimBlank), all from a settings record passed in.
//
// Reads no process-wide state: lines go to the caller's EncoderEvents, the
// settings come as an argument, the packed picture is owned by the caller's
// PackedPageBits. Any thread, each on its own pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/page_encoder.h"
#include "image/packed_rows.h"
#include "printer/settings.h"

// What a page sends after the receipt options: `picture` (rows to send,
// possibly none) and the blank rows to feed instead of sending them.
struct PreparedPage {
  PackedPicture picture;
  int32_t blankFeedUnits;
};

// The packed picture of a colour page, owned; freed with the record.
struct PackedPageBits {
  std::unique_ptr<unsigned char[]> bytes;
  int32_t size = 0;      // bytes the binarizer filled
  int32_t capacity = 0;  // bytes allocated
};

// Blank rows put after a colour picture for a paper mode: 0 when its low 8
// bits are 3 or 4, 560 when they are 2, else 120.
int32_t colourPageBlankRows(int32_t paperMode);

// The most bytes prepareColourPage allocates for a page of width x height
// dots with these settings, besides the page picture: the position
// offset's copy of the picture (when an offset is set), the binarizer's
// work (at most one byte per dot and a few rows) and the packed picture.
size_t colourPageWorkBytes(int32_t width, int32_t height, const ThermalSensitivitySettings& settings);

// Prepares an 8-bit page: `pixels` is the page picture (`height` rows of
// `width` dots, 3 bytes per dot R, G, B, rows PagePictureStride(width)
// bytes apart), changed in place. Writes the page's DEBUG lines (and the
// binarizer's own) through events.log, packs the picture into *bits and
// sets *page to the rows to send, cut to settings.printableWidth when that
// is above 0 and trimmed by settings.trimBlank. Returns false after one
// "ERROR: " line through events.error when the picture is empty or too
// large, memory runs out, the method code names no binarizer, the
// binarizer fails or leaves no picture.
bool prepareColourPage(unsigned char* pixels, int32_t width, int32_t height, const ThermalSensitivitySettings& settings,
                       EncoderEvents& events, PackedPageBits* bits, PreparedPage* page);

// The head width and TrimBlank on a page whose rows are what will print
// (after binarization and inversion, or a 1-bit page as read), in place:
// rows wider than settings.printableWidth (when above 0) are cut to it,
// with a WARNING line naming `pageWidth`, the page's dots; then
// trimBlankRows with settings.trimBlank, its tail fed as blank rows of one
// unit each, with a DEBUG line of what was left out.
PreparedPage prepareReceiptRows(const PageRows& rows, uint32_t pageWidth, const ThermalSensitivitySettings& settings,
                                EncoderEvents& events);
