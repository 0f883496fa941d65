// Fuzz target on the printer application's page path: a PNG, JPEG, PWG or
// Apple raster document from memory through the input limits, decoding,
// scaling, the page work and the page encoder (printDocumentBytes), the
// printer's bytes dropped.
//
// An input is one job: optional settings up to the first newline (when it
// comes within the first 256 bytes and the input does not start as a PNG,
// JPEG or raster stream does): the application's vendor options
// ("vantrel-method=otsu vantrel-trim=both"), "dots=384" for the 58 mm head
// and "media-length=N" (hundredths of mm); then the document.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cups/cups.h>

#include "job_loop_fuzz.h"
#include "printer_app/document_bytes.h"
#include "printer_app/vendor_options.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RV_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(RV_FUZZ_ASAN)
// libcups allocates a compressed stream's row buffer from the header's
// cupsBytesPerLine (up to 4 GiB) before anything checks the header; PAPPL
// calls it the same way. A machine without overcommit refuses that and
// libcups then refuses the header; here allocations beyond 256 MiB fail the
// same way (the page path's own largest allocation is a page of the roll,
// 3 m of 576 dots, far less within the limits below).
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256:quarantine_size_mb=64";
}
#endif

namespace {

constexpr size_t kMaxOptionBytes = 256;
// Pictures decoded per input, so that an input runs in well under a second;
// the rows of a page are bounded by the media length (1 m by default).
constexpr int64_t kMaxPixels = int64_t{1} << 22;

class DropSink : public PrinterSink {
 public:
  bool write(std::span<const ByteSpan>) override { return true; }
};

class QuietEvents : public EncoderEvents {
 public:
  void log(const char*) override {}
  bool canceled() override { return false; }
};

bool startsAsDocument(const uint8_t* data, size_t size) {
  return (size >= 4 && (!std::memcmp(data, "\211PNG", 4) || !std::memcmp(data, "RaS", 3) ||
                        !std::memcmp(data, "3SaR", 4) || !std::memcmp(data, "UNIR", 4))) ||
         (size >= 2 && data[0] == 0xFF && data[1] == 0xD8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string options;
  if (!startsAsDocument(data, size)) {
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', std::min(size, kMaxOptionBytes)));
    if (newline) {
      options.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(newline - data));
      options.erase(std::find(options.begin(), options.end(), '\0'), options.end());
      size -= static_cast<size_t>(newline + 1 - data);
      data = newline + 1;
    }
  }
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options.c_str(), 0, &parsed);
  const ThermalSensitivitySettings settings = receiptSettingsFromOptions(count, parsed);
  const char* dots = cupsGetOption("dots", count, parsed);
  const char* length = cupsGetOption("media-length", count, parsed);
  const InputLimits limits =
      inputLimitsFor(*printerModelForDriver(dots && !std::strcmp(dots, "384") ? "vantrel_tp58" : "vantrel_tp80"),
                     length ? std::min(std::atoi(length), 100000) : 100000, kMaxPixels);
  cupsFreeOptions(count, parsed);

  DropSink sink;
  QuietEvents events;
  printDocumentBytes(data, size, settings, limits, sink, events);
  return 0;
}
