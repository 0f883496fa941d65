// The raster stream of a job, read through libcups with a read function
// that notes how the stream ended.
//
// cupsRasterReadHeader2 returns 0 both at the end of the stream and for a
// header that libcups refuses (bytes per line that do not fit the depth,
// height 0, ...). readRasterHeader tells the two apart, so that a page lost
// to a bad header is never taken for the end of the job.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <cups/raster.h>

// Bytes asked of the descriptor at a time.
constexpr size_t kRasterReadBlock = 64 * 1024;

// One job's raster input: the descriptor, the libcups stream over it and
// what the read function saw. Owned by the job loop; main thread only.
struct RasterInput {
  int fd = 0;                         // read from, never closed here
  cups_raster_t* raster = nullptr;    // null until openRasterInput, or when the sync word was bad
  bool endOfFile = false;             // a read returned 0 (sticky)
  int readErrno = 0;                  // errno of a failed read, else 0
  uint64_t bytesRead = 0;             // every byte delivered to libcups
  uint64_t mark = 0;                  // bytesRead when the current header read began
  bool endAtMark = false;             // a read returned 0 before any byte of the current header
  std::vector<unsigned char> buffer;  // bytes read ahead of libcups: [bufferStart, bufferEnd)
  size_t bufferStart = 0;
  size_t bufferEnd = 0;
};

enum class HeaderRead {
  kHeader,      // *header holds the next page's header
  kEnd,         // the stream ended cleanly after the previous page
  kIncomplete,  // the stream ended inside a header
  kRefused,     // a whole header was there, but libcups refused it
  kReadError,   // reading failed; input.readErrno says why
};

// Opens the libcups stream over `fd` (reads its sync word). A stream that is
// empty or does not start with a raster sync word leaves input.raster null;
// readRasterHeader then reports kEnd (empty) or kRefused.
void openRasterInput(RasterInput& input, int fd);

// Reads the next page header and says what stopped it when there is none.
// A refused header is seen at once; a stream that ends inside a header of a
// compressed (version 2) stream, whose bytes libcups had already read ahead,
// reads as kEnd.
HeaderRead readRasterHeader(RasterInput& input, cups_page_header2_t* header);

// The final "ERROR: " line (with its newline) for a header read that ended
// with kIncomplete, kRefused or kReadError at page number `page`.
std::string rasterStopMessage(HeaderRead read, const RasterInput& input, int page);

// Closes the libcups stream (not the descriptor).
void closeRasterInput(RasterInput& input);

// A 32-bit header field as the plain number that the stream carried.
// libcups fills enum-typed fields (cupsColorOrder, cupsColorSpace, ...) with
// whatever the stream holds; loading such a field with a value outside its
// enum is undefined, so these are read as bytes.
template <typename Field>
uint32_t rawHeaderField(const Field& field) {
  static_assert(sizeof(Field) == sizeof(uint32_t) && std::is_trivially_copyable_v<Field>);
  uint32_t value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// Stores a plain number into a 32-bit header field (for writers of test
// streams that need values outside an enum).
template <typename Field>
void setRawHeaderField(Field& field, uint32_t value) {
  static_assert(sizeof(Field) == sizeof(uint32_t) && std::is_trivially_copyable_v<Field>);
  std::memcpy(&field, &value, sizeof value);
}
