#include "filter/job_loop.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cups/raster.h>

#include "engine/print_session.h"
#include "filter/back_channel.h"
#include "filter/colour_page.h"
#include "filter/copy_count.h"
#include "filter/filter_timing.h"
#include "filter/job_messages.h"
#include "filter/job_signals.h"
#include "filter/mono_page.h"
#include "filter/page.h"
#include "filter/paper_supply.h"
#include "filter/ppd_settings.h"
#include "filter/printer_io.h"
#include "filter/raster_input.h"
#include "filter/receipt_job.h"
#include "filter/status_monitor.h"
#include "printer/commands.h"
#include "printer/settings.h"

namespace {

// Resources of one job, released by finishJob. The state that the page
// paths and the status monitor share is in `session`.
struct Job {
  PrintSession session;
  int fd = 0;  // raster input; 0 is standard input
  RasterInput input;
  unsigned char* pageBuffer = nullptr;
  size_t pageBufferSize = 0;  // bytes usable at pageBuffer
  void* mapped = nullptr;     // the mapping that holds it
  size_t mappedSize = 0;
  int pages = 0;  // accepted pages
};

// The page buffer: zeroed anonymous memory, asked for in huge pages where
// the system gives them on request, so that a long page (13.8 MB for the
// 1000 mm receipt page) costs a few page faults instead of thousands.
// `mapped` and `mappedSize` keep what munmap needs. Under AddressSanitizer
// the buffer comes from calloc instead (mappedSize 0), so that a read or
// write past it is still caught (the fuzz target relies on that).
#if defined(__SANITIZE_ADDRESS__)
#define RV_PAGE_BUFFER_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RV_PAGE_BUFFER_FROM_HEAP 1
#endif
#endif

unsigned char* mapPageBuffer(size_t bytes, void** mapped, size_t* mappedSize) {
#ifdef RV_PAGE_BUFFER_FROM_HEAP
  void* heap = std::calloc(bytes, 1);
  *mapped = heap;
  *mappedSize = 0;
  return static_cast<unsigned char*>(heap);
#else
  constexpr size_t kHugePage = size_t{2} << 20;
  const size_t size = bytes + kHugePage;
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  // The first huge-page boundary in the mapping, reached by pointer arithmetic
  // (no integer-to-pointer cast).
  const size_t skip = (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
  unsigned char* start = static_cast<unsigned char*>(base) + skip;
  madvise(start, bytes, MADV_HUGEPAGE);  // a hint: ignored where not offered
  *mapped = base;
  *mappedSize = size;
  return start;
#endif
}

void unmapPageBuffer(Job& job) {
#ifdef RV_PAGE_BUFFER_FROM_HEAP
  std::free(job.mapped);
#else
  if (job.mapped) munmap(job.mapped, job.mappedSize);
#endif
  job.mapped = nullptr;
  job.mappedSize = 0;
  job.pageBuffer = nullptr;
  job.pageBufferSize = 0;
}

// Stops the monitor, releases the job's resources, writes `message` (if
// any) as the very last output and returns `status`.
int finishJob(Job& job, int status, const char* message) {
  stopPrinterStatusMonitor();
  finishPaperCount();
  unmapPageBuffer(job);
  closeRasterInput(job.input);
  if (job.fd != 0) close(job.fd);
  if (message) finalMessage("%s", message);
  return status;
}

// Leaves the printer clean after a cancel: every block already went out
// whole; the reset sequence ends any picture the printer still expects.
int cancelPrinting(Job& job) {
  stopPrinterStatusMonitor();
  CommandBuffer& commands = job.session.commands;
  commands.clear();
  cancelJob(commands);
  sendToPrinter(commands.data(), static_cast<size_t>(commands.size()));
  commands.clear();
  return finishJob(job, 1, "INFO: Job canceled.\n");
}

void writeHeaderLines(const cups_page_header2_t& h) {
  jobMessage("DEBUG: header cupsWidth -- %d.\n", static_cast<int>(h.cupsWidth));
  jobMessage("DEBUG: header cupsHeight -- %d.\n", static_cast<int>(h.cupsHeight));
  jobMessage("DEBUG: header pageSize[0] -- %d.\n", static_cast<int>(h.PageSize[0]));
  jobMessage("DEBUG: header pageSize[1] -- %d.\n", static_cast<int>(h.PageSize[1]));
  jobMessage("DEBUG: header cupsBitsPerPixel -- %d.\n", static_cast<int>(h.cupsBitsPerPixel));
  jobMessage("DEBUG: header NumCopies -- %d.\n", static_cast<int>(h.NumCopies));
  jobMessage("DEBUG: header cupsBitsPerColor -- %d.\n", static_cast<int>(h.cupsBitsPerColor));
  jobMessage("DEBUG: header cupsColorOrder -- %d.\n", static_cast<int>(rawHeaderField(h.cupsColorOrder)));
  jobMessage("DEBUG: header cupsColorSpace -- %d.\n", static_cast<int>(rawHeaderField(h.cupsColorSpace)));
  jobMessage("DEBUG: header cupsRowCount -- %d.\n", static_cast<int>(h.cupsRowCount));
  jobMessage("DEBUG: header cupsCompression -- %d.\n", static_cast<int>(h.cupsCompression));
}

// Row size rounded up to whole 32-bit words: 1 bit or 3 bytes per pixel,
// 0 for other depths. Computed in 64 bits, so no width can overflow it.
uint64_t roundedRowSize(const cups_page_header2_t& h) {
  const uint64_t width = h.cupsWidth;
  if (h.cupsBitsPerColor == 1) return ((width + 31) >> 3) & ~uint64_t{3};
  if (h.cupsBitsPerColor == 8) return ((width * 24 + 31) >> 3) & ~uint64_t{3};
  return 0;
}

bool acceptedColourOrderAndSpace(const cups_page_header2_t& h) {
  const uint32_t order = rawHeaderField(h.cupsColorOrder);
  const uint32_t space = rawHeaderField(h.cupsColorSpace);
  if (order == CUPS_ORDER_CHUNKED && (space == CUPS_CSPACE_K || space == CUPS_CSPACE_RGB)) return true;
  finalMessage(
      "ERROR: Unsupported colour order %u with colour space %u; only chunked K (3) or RGB "
      "(1) pages can be printed.\n",
      order, space);
  return false;
}

bool acceptedDepth(const cups_page_header2_t& h) {
  if (h.cupsBitsPerColor == 1 && rawHeaderField(h.cupsColorSpace) == CUPS_CSPACE_RGB) {
    finalMessage("ERROR: Pages of 1 bit per colour in colour space RGB (1) cannot be printed.\n");
    return false;
  }
  if (h.cupsBitsPerColor == 1 || h.cupsBitsPerColor == 8) return true;
  finalMessage("ERROR: Unsupported depth of %u bits per colour; only 1 and 8 can be printed.\n", h.cupsBitsPerColor);
  return false;
}

// Checks the page's buffer size against kMaxPageBufferBytes (and, for 1-bit
// pages, against the raster picture command) before anything is allocated.
bool pageSizeAccepted(const cups_page_header2_t& h, uint64_t actualWidth) {
  const uint64_t bytes = actualWidth * h.cupsHeight;  // both below 2^32: no overflow
  if (actualWidth > static_cast<uint64_t>(INT32_MAX) || bytes > kMaxPageBufferBytes) {
    finalMessage("ERROR: Page of %u rows of %llu bytes exceeds the %llu-byte page buffer limit.\n", h.cupsHeight,
                 static_cast<unsigned long long>(actualWidth), static_cast<unsigned long long>(kMaxPageBufferBytes));
    return false;
  }
  if (h.cupsBitsPerColor == 1) return monoPageFitsRasterCommand(actualWidth, h.cupsHeight);
  return true;
}

// Makes the page buffer hold at least `bytes`; a larger page than any
// before gets a new, larger buffer. Returns false when allocation fails.
bool reservePageBuffer(Job& job, size_t bytes, int32_t actualWidth) {
  if (job.pageBuffer && bytes <= job.pageBufferSize) return true;
  void* mapped = nullptr;
  size_t mappedSize = 0;
  unsigned char* grown = mapPageBuffer(bytes, &mapped, &mappedSize);
  if (!grown) return false;
  unmapPageBuffer(job);
  job.pageBuffer = grown;
  job.pageBufferSize = bytes;
  job.mapped = mapped;
  job.mappedSize = mappedSize;
  jobMessage("DEBUG: actualWidth -- %d.\n", actualWidth);
  return true;
}

// Reads the page's rows; padding after each row's bytes is set to 0.
// Returns false when a row cannot be read or the job was canceled; *rows
// holds the number of rows read.
bool readPageRows(Job& job, const cups_page_header2_t& h, int32_t actualWidth, uint32_t* rows) {
  const size_t bytesPerLine = h.cupsBytesPerLine;
  const size_t stride = static_cast<size_t>(actualWidth);
  jobMessage("DEBUG: y -- %d.\n", 0);
  for (*rows = 0; *rows < h.cupsHeight; ++*rows) {
    if (jobCanceled()) return false;
    unsigned char* row = job.pageBuffer + static_cast<size_t>(*rows) * stride;
    std::memset(row + bytesPerLine, 0, stride - bytesPerLine);
    if (cupsRasterReadPixels(job.input.raster, row, h.cupsBytesPerLine) == 0) return false;
  }
  return true;
}

}  // namespace

int runFilterJob(int argc, char* argv[]) {
  installJobSignalHandlers();
  routeLibraryLogToJobMessages();
  readFilterTiming();
  checkBackChannel();

  if (argc != 6 && argc != 7) {
    std::fputs("ERROR: rastertovantrel job-id user title copies options [file]\n", stderr);
    return 1;
  }

  // The job's state starts here, in one place: a new Job holds a new session.
  Job job;
  if (argc == 7) {
    job.fd = open(argv[6], O_RDONLY);
    if (job.fd < 0) {
      std::perror("ERROR: Unable to open raster file - ");
      sleepUnlessCanceled(filterTiming.pollIntervalMs);
      return 1;
    }
  }

  initializeSettings(argv[5]);
  FilterReceiptJob receipt(job.session);
  startPrinterStatusMonitor(job.session);
  openRasterInput(job.input, job.fd);

  cups_page_header2_t header;
  HeaderRead headerRead = HeaderRead::kEnd;
  while (!jobCanceled() && (headerRead = readRasterHeader(job.input, &header)) == HeaderRead::kHeader) {
    if (jobCanceled()) break;
    if (printerOutputFailed()) return finishJob(job, 1, nullptr);
    writeHeaderLines(header);
    const uint64_t tmpWidth = roundedRowSize(header);
    const uint64_t actualWidth64 = std::max<uint64_t>(tmpWidth, header.cupsBytesPerLine);
    jobMessage("DEBUG: cupsWidth -- %d.\n", static_cast<int>(header.cupsWidth));
    jobMessage("DEBUG: header cupsBytesPerLine -- %d.\n", static_cast<int>(header.cupsBytesPerLine));
    jobMessage("DEBUG: page tmpWidth -- %lld.\n", static_cast<long long>(tmpWidth));
    jobMessage("DEBUG: page actualWidth -- %lld.\n", static_cast<long long>(actualWidth64));

    if (header.cupsHeight == 0 || header.cupsBytesPerLine == 0) break;
    if (!acceptedColourOrderAndSpace(header) || !acceptedDepth(header) || !pageSizeAccepted(header, actualWidth64) ||
        !copyCountAccepted(header, job.pages + 1))
      return finishJob(job, 1, nullptr);

    const int32_t actualWidth = static_cast<int32_t>(actualWidth64);
    const size_t pageBytes = static_cast<size_t>(actualWidth64 * header.cupsHeight);
    if (!reservePageBuffer(job, pageBytes, actualWidth)) {
      finalMessage("ERROR: Unable to allocate a page buffer of %zu bytes.\n", pageBytes);
      return finishJob(job, 1, nullptr);
    }

    // The roll's count from the first page's resolution and width on.
    startPaperCount(argv[5], static_cast<int>(header.HWResolution[1]),
                    static_cast<int>(std::lround(header.PageSize[0] * 25.4 / 72)));
    ++job.pages;
    jobMessage("PAGE: %d %d\n", job.pages, static_cast<int>(header.NumCopies));
    if (!sendToPrinter(kCmdInitialize, sizeof kCmdInitialize)) return finishJob(job, 1, nullptr);

    uint32_t rowsRead = 0;
    if (!readPageRows(job, header, actualWidth, &rowsRead)) {
      if (jobCanceled()) break;
      // The stream ended inside the page: nothing more can be read, and
      // the job must not be reported as printed whole.
      finalMessage(
          "ERROR: Page %d ends after %u of %u rows: the raster data is incomplete, the page was not "
          "printed.\n",
          job.pages, rowsRead, header.cupsHeight);
      return finishJob(job, 1, nullptr);
    }
    if (printerOutputFailed()) return finishJob(job, 1, nullptr);

    const RasterPage page{&header, job.pageBuffer, actualWidth};
    const PageResult result =
        header.cupsBitsPerColor == 8 ? printColourPage(receipt.job, page) : printMonoPage(receipt.job, page);
    if (result == PageResult::kFailed) return finishJob(job, 1, nullptr);
    if (result == PageResult::kCanceled) break;
  }

  if (jobCanceled()) return cancelPrinting(job);
  // A bad first header is "No pages found!"; a later one, or a read error,
  // is named.
  if ((job.pages != 0 || headerRead == HeaderRead::kReadError) && headerRead != HeaderRead::kHeader &&
      headerRead != HeaderRead::kEnd)
    return finishJob(job, 1, rasterStopMessage(headerRead, job.input, job.pages + 1).c_str());
  if (job.pages != 0) {
    if (!receipt.job.finish()) return jobCanceled() ? cancelPrinting(job) : finishJob(job, 1, nullptr);
    return finishJob(job, 0, "INFO: Ready to print.\n");
  }
  return finishJob(job, 1, "ERROR: No pages found!\n");
}
