// CUPS raster test pages, written with libcups (uncompressed version-2
// stream). Header values are taken as given, so tests can make any page,
// sane or not.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <cups/raster.h>

struct TestPage {
  cups_page_header2_t header;
  std::vector<unsigned char> data;  // the rows as written; shorter than the
                                    // header announces to break the stream
};

// A chunked page of `bitsPerColor` (1 or 8) in colour space `space`
// (CUPS_CSPACE_K or CUPS_CSPACE_RGB) at 203 dpi: cupsBitsPerPixel and
// cupsBytesPerLine as CUPS computes them, PageSize in points.
cups_page_header2_t makePageHeader(unsigned width, unsigned height, unsigned bitsPerColor, cups_cspace_t space,
                                   unsigned copies = 1);

// A page whose rows hold a pattern: byte i of row y is (y * 7 + i * 13 + salt) & 0xFF.
TestPage makePatternPage(const cups_page_header2_t& header, unsigned salt = 0);

// The whole raster stream for `pages`; an empty list gives the stream's
// sync word alone. `mode` CUPS_RASTER_WRITE_COMPRESSED makes a compressed
// (version 2) stream.
std::vector<unsigned char> makeRasterStream(const std::vector<TestPage>& pages, cups_mode_t mode = CUPS_RASTER_WRITE);

// Writes makeRasterStream(pages) to `path`; returns false on failure.
bool writeRasterFile(const std::string& path, const std::vector<TestPage>& pages);

// A photo-like tone (0..255) at dot (x, y) for colour channel c: soft
// gradients and rings with a little deterministic grain.
unsigned char photoTone(unsigned x, unsigned y, unsigned channel);

// Writes a raster file row by row, so a page of any height costs one row of
// memory: fill(page, y, row) fills row y of page `page` (row.size() is that
// page's cupsBytesPerLine). `mode` CUPS_RASTER_WRITE_PWG writes PWG raster.
// Returns false on any failure.
using RowFill = std::function<void(size_t page, unsigned y, std::vector<unsigned char>& row)>;
bool writeRasterFileByRows(const std::string& path, const std::vector<cups_page_header2_t>& headers,
                           const RowFill& fill, cups_mode_t mode = CUPS_RASTER_WRITE);
