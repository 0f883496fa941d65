#include "printer_app/raster_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "printer_app/device_sink.h"
#include "printer_app/document_input.h"
#include "printer_app/drivers.h"
#include "printer_app/job_input.h"
#include "printer_app/printer_status.h"
#include "printer_app/vendor_options.h"

namespace {

// The state of one job between the callbacks, kept as the job's data.
struct RasterJob {
  PageSettings settings;
  int dots = 0;             // print head width
  PagePicture picture;      // the page being collected
  LineWindow window{0, 0};
  int bytesPerDot = 1;
  bool blackIsHigh = false;
  bool printedPage = false; // a page went out: the next one waits for the printer again
  InputLimits limits;       // longest page, from the job's media
  int32_t rowsReceived = 0; // rows of the page that came with data
};

RasterJob* jobState(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

// The encoder's DEBUG lines go to the job's log; it stops between raster
// images once the job was canceled.
class JobEvents : public EncoderEvents {
 public:
  explicit JobEvents(pappl_job_t* job) : job_(job) {}
  void log(const char* line) override {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "%s", text.c_str());
  }
  bool canceled() override { return papplJobIsCanceled(job_); }

 private:
  pappl_job_t* job_;
};

bool writeAll(pappl_job_t* job, pappl_device_t* device, const unsigned char* data, size_t size) {
  DeviceSink sink(device);
  if (!sink.send({ByteSpan(data, size)})) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send %lu bytes to the printer.", static_cast<unsigned long>(size));
    return false;
  }
  return true;
}

const char* methodName(int32_t code) {
  switch (code) {
    case 0: return "otsu";
    case 2: return "bayer-8";
    case 3: return "bayer-16";
    case 7: return "floyd-steinberg";
    case 8: return "burkes";
    case 9: return "sierra";
    case 10: return "threshold";
    case 11: return "stucki";
  }
  return "?";
}

}  // namespace

LineWindow lineWindowFor(int lineWidth, int dots) {
  if (lineWidth <= dots) return {0, lineWidth};
  return {(lineWidth - dots) / 2, dots};
}

void lineToPictureRow(const unsigned char* line, LineWindow window, int bytesPerDot, bool blackIsHigh,
                      unsigned char* out) {
  const unsigned char* in = line + static_cast<size_t>(window.left) * bytesPerDot;
  if (bytesPerDot == 3) {
    std::memcpy(out, in, 3 * static_cast<size_t>(window.width));
    return;
  }
  for (int x = 0; x < window.width; ++x) {
    const unsigned char v = blackIsHigh ? static_cast<unsigned char>(255 - in[x]) : in[x];
    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
  }
}

bool startRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  auto* state = new RasterJob;
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  state->settings = pageSettingsForJob(attrs, options);
  ippDelete(attrs);
  state->dots = receiptModelOf(printer).dots;
  state->limits = jobInputLimits(job, options);
  papplJobSetData(job, state);

  const PageSettings& s = state->settings;
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG,
              "Settings: method=%s threshold=%d brightness=%d contrast=%d density=%d paper-mode=%d feed=%d "
              "after-feed=%d offsets=%d,%d inversion=%d cut=%d drawer=%d trim=%d",
              methodName(s.method), s.threshold, s.brightness, s.contrast, s.density, s.paperMode, s.openingFeed,
              s.afterFeed, s.horizontalOffset, s.verticalOffset, s.inversion, s.cutMode, s.cashDrawer, s.trimBlank);

  const std::vector<unsigned char> start = jobStartBytes(s);
  if (!waitUntilPrinterReady(job, device) || !writeAll(job, device, start.data(), start.size())) {
    papplJobSetData(job, nullptr);
    delete state;
    return false;
  }
  return true;
}

bool startRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  (void)device;
  RasterJob* state = jobState(job);
  const cups_page_header2_t& h = options->header;
  if (!state) return false;
  const PageLayout layout = pageLayoutFor(h, page, state->limits);
  if (layout.fault != InputFault::kNone) {
    refuseJob(job, layout.fault, layout.error);
    return false;
  }
  state->bytesPerDot = layout.bytesPerDot;
  state->blackIsHigh = layout.blackIsHigh;
  state->window = layout.window;
  state->rowsReceived = 0;
  if (!resizePagePicture(state->picture, state->window.width, static_cast<int32_t>(h.cupsHeight))) {
    refuseJob(job, InputFault::kUnprintable,
              "Unable to hold page " + std::to_string(page) + " of " + std::to_string(h.cupsWidth) + "x" +
                  std::to_string(h.cupsHeight) + " dots.");
    return false;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page %u: %ux%u dots, printing dots %d to %d across.", page, h.cupsWidth,
              h.cupsHeight, state->window.left, state->window.left + state->window.width - 1);
  return true;
}

bool writeRasterLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                     const unsigned char* line) {
  (void)options;
  (void)device;
  RasterJob* state = jobState(job);
  if (!state || static_cast<int32_t>(y) >= state->picture.height) return true;
  lineToPictureRow(line, state->window, state->bytesPerDot, state->blackIsHigh,
                   pagePictureRow(state->picture, static_cast<int32_t>(y)));
  if (static_cast<int32_t>(y) >= state->rowsReceived) state->rowsReceived = static_cast<int32_t>(y) + 1;
  return true;
}

bool endRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  RasterJob* state = jobState(job);
  if (!state) return false;
  if (papplJobIsCanceled(job)) {
    resizePagePicture(state->picture, 0, 0);
    return false;
  }
  if (state->rowsReceived < state->picture.height) {
    refuseJob(job, InputFault::kTruncated, truncatedPageMessage(page, state->rowsReceived, state->picture.height));
    resizePagePicture(state->picture, 0, 0);
    return false;
  }
  PackedPage packed;
  std::string error;
  const bool prepared = preparePage(state->picture, state->settings, &packed, &error);
  resizePagePicture(state->picture, 0, 0);
  if (!prepared) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to print page %u: %s", page, error.c_str());
    return false;
  }
  DeviceSink sink(device);
  JobEvents events(job);
  const int copies = options->copies > 0 ? options->copies : 1;
  for (int c = 0; c < copies; ++c) {
    if (state->printedPage && !waitUntilPrinterReady(job, device)) return false;
    if (papplJobIsCanceled(job)) return false;
    switch (sendPageCopy(sink, events, packed, state->settings)) {
      case EncodeResult::kSent:
        break;
      case EncodeResult::kCanceled:
        return false;
      case EncodeResult::kFailed:
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send page %u to the printer.", page);
        return false;
      case EncodeResult::kBadPicture:
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Page %u cannot be framed as raster images.", page);
        return false;
    }
    state->printedPage = true;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page %u: %d rows of %d bytes sent, %d cop%s.", page, packed.rows,
              packed.rowBytes, copies, copies == 1 ? "y" : "ies");
  return true;
}

bool endRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options;
  RasterJob* state = jobState(job);
  if (!state) return false;
  bool ok = true;
  if (!papplJobIsCanceled(job) && state->printedPage) {
    const std::vector<unsigned char> end = jobEndBytes(state->settings);
    ok = writeAll(job, device, end.data(), end.size());
  }
  papplJobSetData(job, nullptr);
  delete state;
  return ok;
}

bool printRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options;
  if (!waitUntilPrinterReady(job, device)) return false;
  const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the job file: %s", std::strerror(errno));
    return false;
  }
  unsigned char buffer[65536];
  ssize_t n;
  bool ok = true;
  while (ok && (n = read(fd, buffer, sizeof buffer)) > 0) {
    if (papplJobIsCanceled(job)) break;
    ok = papplDeviceWrite(device, buffer, static_cast<size_t>(n)) >= 0;
  }
  close(fd);
  papplDeviceFlush(device);
  if (!ok) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send the job to the printer.");
  return ok;
}
