#include "filter/raster_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "filter/job_signals.h"

namespace {

// libcups read callback: reads from the descriptor and records end of file,
// errors and the byte count. An interrupted read is repeated unless the job
// was canceled.
ssize_t readRaster(void* context, unsigned char* buffer, size_t length) {
  RasterInput& input = *static_cast<RasterInput*>(context);
  for (;;) {
    const ssize_t got = read(input.fd, buffer, length);
    if (got > 0) {
      input.bytesRead += static_cast<uint64_t>(got);
      return got;
    }
    if (got == 0) {
      if (input.bytesRead == input.mark) input.endAtMark = true;
      input.endOfFile = true;
      return 0;
    }
    if (errno == EINTR && !jobCanceled()) continue;
    input.readErrno = errno;
    return -1;
  }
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
