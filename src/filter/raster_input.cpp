#include "filter/raster_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "filter/job_signals.h"

namespace {

// The end of the stream (0) or a failed read (-1), as readRaster returns it.
ssize_t finishRead(RasterInput& input, ssize_t got) {
  if (got == 0) {
    if (input.bytesRead == input.mark) input.endAtMark = true;
    input.endOfFile = true;
  }
  return got;
}

// One read of up to `length` bytes from the descriptor, repeated when
// interrupted unless the job was canceled; a failure's errno is kept.
// Returns what read returned.
ssize_t readInto(RasterInput& input, unsigned char* buffer, size_t length) {
  for (;;) {
    const ssize_t got = read(input.fd, buffer, length);
    if (got >= 0) return got;
    if (errno == EINTR && !jobCanceled()) continue;
    input.readErrno = errno;
    return -1;
  }
}

// libcups read callback. libcups asks for one row at a time from a plain
// stream; from a pipe each such request would be a system call and often a
// switch to the writer, so the bytes come in blocks of kRasterReadBlock
// through the input's buffer. Requests of a whole block or more are read
// straight into libcups's buffer.
ssize_t readRaster(void* context, unsigned char* buffer, size_t length) {
  RasterInput& input = *static_cast<RasterInput*>(context);
  if (input.bufferStart == input.bufferEnd && length < kRasterReadBlock) {
    input.buffer.resize(kRasterReadBlock);
    const ssize_t got = readInto(input, input.buffer.data(), input.buffer.size());
    input.bufferStart = 0;
    input.bufferEnd = got > 0 ? static_cast<size_t>(got) : 0;
    if (got <= 0) return finishRead(input, got);
  }
  if (input.bufferStart < input.bufferEnd) {
    const size_t n = std::min(length, input.bufferEnd - input.bufferStart);
    std::memcpy(buffer, input.buffer.data() + input.bufferStart, n);
    input.bufferStart += n;
    input.bytesRead += n;
    return static_cast<ssize_t>(n);
  }
  const ssize_t got = readInto(input, buffer, length);
  if (got > 0) input.bytesRead += static_cast<uint64_t>(got);
  return got > 0 ? got : finishRead(input, got);
}

}  // namespace

void openRasterInput(RasterInput& input, int fd) {
  input = RasterInput{};
  input.fd = fd;
  input.raster = cupsRasterOpenIO(readRaster, &input, CUPS_RASTER_READ);
}

HeaderRead readRasterHeader(RasterInput& input, cups_page_header2_t* header) {
  input.mark = input.bytesRead;
  input.endAtMark = false;
  if (input.raster && cupsRasterReadHeader2(input.raster, header)) return HeaderRead::kHeader;
  if (input.readErrno != 0) return HeaderRead::kReadError;
  if (!input.raster) return input.bytesRead == 0 ? HeaderRead::kEnd : HeaderRead::kRefused;
  if (input.endAtMark) return HeaderRead::kEnd;
  // End of file after some bytes of this header: it was cut short. No end
  // of file: the header's bytes were all there and libcups refused them.
  if (input.endOfFile && input.bytesRead > input.mark) return HeaderRead::kIncomplete;
  return HeaderRead::kRefused;
}

std::string rasterStopMessage(HeaderRead read, const RasterInput& input, int page) {
  char line[256];
  if (read == HeaderRead::kIncomplete)
    std::snprintf(line, sizeof line,
                  "ERROR: The raster stream ends inside the header of page %d; page %d was not printed.\n", page, page);
  else if (read == HeaderRead::kReadError)
    std::snprintf(line, sizeof line, "ERROR: Unable to read the raster header of page %d: %s\n", page,
                  std::generic_category().message(input.readErrno).c_str());
  else
    std::snprintf(line, sizeof line,
                  "ERROR: The raster header of page %d is invalid (its sizes do not agree); page %d and any "
                  "after it were not printed.\n",
                  page, page);
  return line;
}

void closeRasterInput(RasterInput& input) {
  if (input.raster) cupsRasterClose(input.raster);
  input.raster = nullptr;
}
