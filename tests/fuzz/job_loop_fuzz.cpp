// Fuzz target on the job loop: the raster stream comes from memory (a
// memfd that becomes standard input), the job options from the input.
#include "job_loop_fuzz.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <cups/raster.h>

#include "filter/back_channel.h"
#include "filter/job_loop.h"
#include "filter/job_messages.h"
#include "filter/mono_page.h"
#include "test_ppd.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RV_FUZZ_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define RV_FUZZ_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(RV_FUZZ_ASAN)
// libcups keeps a few bytes of its own when it marks options on a PPD.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcups.so\n"; }
// libcups allocates a compressed stream's row buffer from the header's
// cupsBytesPerLine (up to 4 GiB) before it checks the header. A machine
// without overcommit refuses that, and libcups then refuses the header; here
// allocations beyond 256 MiB fail the same way instead of stalling the
// fuzzer for seconds (the filter's own largest allocation is the page
// buffer, at most 256 MiB, and far less within the work limits below). A
// small quarantine keeps the fuzzer's memory in bounds.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256:quarantine_size_mb=64";
}
#endif
#if defined(__SANITIZE_THREAD__) || defined(RV_FUZZ_TSAN)
// The same limit for the replay under ThreadSanitizer, whose calloc clears
// what it hands out.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }
#endif

namespace {

constexpr size_t kMaxOptionBytes = 256;
// Work allowed per input, so that an input runs in well under a second:
// dots worked on, and bytes sent (copies included), over all pages.
constexpr uint64_t kMaxDots = uint64_t{1} << 22;
constexpr uint64_t kMaxSentBytes = uint64_t{1} << 24;
constexpr int kMaxPages = 64;

int rasterFd = -1;
std::string ppdFolder;

void removePpdFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(ppdFolder, ignored);
}

void placeOn(int fd, int target) {
  if (fd < 0 || fd == target) return;
  dup2(fd, target);
  close(fd);
}

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

ssize_t readMemory(void* context, unsigned char* buffer, size_t length) {
  MemoryReader& r = *static_cast<MemoryReader*>(context);
  const size_t n = std::min(length, r.size - r.pos);
  std::memcpy(buffer, r.data + r.pos, n);
  r.pos += n;
  return static_cast<ssize_t>(n);
}

// True when the pages that the filter would work on stay within the work
// limits. Pages that the filter refuses before working on them (too large
// a buffer, too many copies) cost nothing and end the scan, as they end the
// job.
bool withinWorkLimits(const uint8_t* data, size_t size) {
  MemoryReader reader{data, size, 0};
  cups_raster_t* raster = cupsRasterOpenIO(readMemory, &reader, CUPS_RASTER_READ);
  if (!raster) return true;
  uint64_t dots = 0, sent = 0;
  bool ok = true;
  cups_page_header2_t h;
  for (int page = 0; ok && cupsRasterReadHeader2(raster, &h); ++page) {
    const uint64_t stride = std::max<uint64_t>(h.cupsBytesPerLine, (uint64_t{h.cupsWidth} * 24 + 31) / 8);
    if (stride * h.cupsHeight > kMaxPageBufferBytes || h.NumCopies > 9999) break;
    // An 8-bit page is binarized with up to 560 blank rows below it.
    const uint64_t rowsWorked = uint64_t{h.cupsHeight} + (h.cupsBitsPerColor == 8 ? 560 : 0);
    const uint64_t pageDots = uint64_t{h.cupsWidth} * rowsWorked;
    dots += pageDots;
    sent += (pageDots / 8 + 1) * std::max<uint64_t>(1, h.NumCopies);
    ok = page < kMaxPages && dots <= kMaxDots && sent <= kMaxSentBytes;
    // Skip the page's rows to reach the next header.
    unsigned char skip[4096];
    for (uint64_t left = uint64_t{h.cupsBytesPerLine} * h.cupsHeight; ok && left > 0;) {
      const unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(left, sizeof skip));
      if (cupsRasterReadPixels(raster, skip, chunk) == 0) break;
      left -= chunk;
    }
  }
  cupsRasterClose(raster);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (rasterFd >= 0) return 0;
  placeOn(open("/dev/null", O_WRONLY), 1);
  placeOn(open("/dev/null", O_RDONLY), 3);
  char pattern[] = "/tmp/rv-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  ppdFolder = pattern;
  std::atexit(removePpdFolder);
  const std::string ppd = ppdFolder + "/fuzz.ppd";
  if (!writeTestPpd(ppd, defaultPpdOptions())) std::abort();
  setenv("PPD", ppd.c_str(), 1);
  for (const char* name : {"RASTERTOVANTREL_POLL_MS", "RASTERTOVANTREL_ANSWER_MS", "RASTERTOVANTREL_SILENCE_MS",
                           "RASTERTOVANTREL_COPY_ANSWER_MS"})
    setenv(name, "1", 1);
  rasterFd = memfd_create("rv-fuzz-raster", 0);
  if (rasterFd < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  std::string options;
  const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', std::min(size, kMaxOptionBytes)));
  if (newline) {
    options.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(newline - data));
    options.erase(std::find(options.begin(), options.end(), '\0'), options.end());
    size -= static_cast<size_t>(newline + 1 - data);
    data = newline + 1;
  }
  if (!withinWorkLimits(data, size)) return -1;

  if (ftruncate(rasterFd, 0) != 0 || pwrite(rasterFd, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(rasterFd, 0, SEEK_SET) != 0 || dup2(rasterFd, 0) != 0)
    std::abort();

  // Process state that one job leaves behind for the next (the job's own
  // state lives in its print session).
  resetJobMessages();
  forgetBackChannelState();

  char name[] = "rastertovantrel", id[] = "1", user[] = "user", title[] = "title", copies[] = "1";
  char* argv[] = {name, id, user, title, copies, options.data(), nullptr};
  runFilterJob(6, argv);
  return 0;
}
