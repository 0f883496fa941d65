#include "printer_app/picture_job.h"

#include <cstring>
#include <string>
#include <utility>

#include "printer_app/job_limits.h"
#include "printer_app/raster_job.h"
#include "printer_app/server_memory.h"

namespace {

// Prints `picture` as one page of the job, at the printer's `resolution`
// (`ahead`: makes the page and keeps it for the job's run).
// `picture` is freed once its rows are in the page, and with it the decode's
// share of memory.
bool printPicture(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options, RgbPicture& picture,
                  int resolution, MemoryReservation& decodeMemory, MemoryReservation& pageMemory, bool ahead) {
  if (!ahead) papplJobSetImpressions(job, 1);
  cups_page_header2_t& h = options->header;
  h.HWResolution[0] = h.HWResolution[1] = static_cast<unsigned>(resolution);
  h.cupsWidth = static_cast<unsigned>(picture.width);
  h.cupsHeight = static_cast<unsigned>(picture.height);
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = 3 * h.cupsWidth;
  h.cupsColorSpace = CUPS_CSPACE_SRGB;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsNumColors = 3;

  bool ok = ahead ? startRasterJobAhead(job, options) : startRasterJob(job, options, device);
  if (ok) adoptPageMemory(job, std::move(pageMemory));
  if (ok) ok = startRasterPage(job, options, device, 1);
  if (ok) {
    const size_t row = 3 * static_cast<size_t>(picture.width);
    for (int y = 0; y < picture.height && !papplJobIsCanceled(job); ++y)
      writeRasterLine(job, options, device, static_cast<unsigned>(y), picture.pixels.data() + y * row);
    picture = RgbPicture();
    decodeMemory.release();
    ok = !papplJobIsCanceled(job) && endRasterPage(job, options, device, 1);
  }
  if (papplJobGetData(job)) ok = endRasterJob(job, options, device) && ok;
  if (ok && !ahead) papplJobSetImpressionsCompleted(job, 1);
  return ok;
}

// Decodes the job's picture within the job's limits and prints it; `ahead`:
// makes its page and keeps it for the job's run (memory only when free now,
// nothing told to the job: its run tells), a page made ahead is sent.
// `memoryShort` (ahead only, may be null) is set when the memory was not free.
bool printPictureJob(pappl_job_t* job, pappl_device_t* device, PictureFormat format, bool ahead,
                     bool* memoryShort = nullptr) {
  // PAPPL 1.3.1 can start a job a second time after its file was removed;
  // that run leaves the job's message as the first run set it.
  const char* path = papplJobGetFilename(job);
  if (!path) {
    if (!ahead) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job's document is gone: not printed again.");
    return false;
  }
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
  if (!options) return false;
  bool printed = false;
  if (!ahead && printPageMadeAhead(job, options, device, &printed)) {
    if (printed) {
      papplJobSetImpressions(job, 1);
      papplJobSetImpressionsCompleted(job, 1);
    }
    papplJobDeletePrintOptions(options);
    return printed;
  }
  PictureSource source;
  source.path = path;
  RgbPicture picture;
  InputFault fault = InputFault::kNone;
  std::string error;
  // The decode and the page take their memory from the server's budget
  // together, before a pixel is decoded.
  MemoryReservation decodeMemory, pageMemory;
  bool stopped = false;
  const BeforeDecode reserve = [&](size_t decodeBytes, int width, int height, InputFault* why, std::string* text) {
    const size_t page = pageNeedForJob(job, options, width, height);
    MemoryReservation both;
    if (ahead) {
      if (!serverMemoryBudget().tryReserve(decodeBytes + page)) {
        if (memoryShort) *memoryShort = true;
        return false;
      }
      both = MemoryReservation(serverMemoryBudget(), decodeBytes + page);
    } else if (!waitForPageMemory(job, decodeBytes + page, 1, width, height, &both, text)) {
      *why = InputFault::kUnprintable;
      stopped = text->empty();
      return false;
    }
    pageMemory = both.split(page);
    decodeMemory = std::move(both);
    return true;
  };
  const InputLimits limits = jobInputLimits(job, options);
  bool ok = decodePicture(format, source, limits, &picture, &fault, &error, reserve);
  if (ok) {
    if (!ahead) papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Picture printed as %dx%d dots.", picture.width, picture.height);
    ok = printPicture(job, device, options, picture, limits.resolution, decodeMemory, pageMemory, ahead);
  } else if (!stopped && !ahead) {
    refuseJob(job, fault, error);
  }
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace

bool printPngJob(pappl_job_t* job, pappl_device_t* device, void* data) {
  (void)data;
  return printPictureJob(job, device, PictureFormat::kPng, false);
}

bool printJpegJob(pappl_job_t* job, pappl_device_t* device, void* data) {
  (void)data;
  return printPictureJob(job, device, PictureFormat::kJpeg, false);
}

AheadResult makePictureJobPageAhead(pappl_job_t* job) {
  const char* format = papplJobGetFormat(job);
  if (!format || (std::strcmp(format, "image/png") != 0 && std::strcmp(format, "image/jpeg") != 0))
    return AheadResult::kNone;
  bool memoryShort = false;
  const bool made = printPictureJob(
      job, nullptr, std::strcmp(format, "image/png") == 0 ? PictureFormat::kPng : PictureFormat::kJpeg, true,
      &memoryShort);
  // Canceled meanwhile: its end may have come before the page was kept.
  if (made && papplJobGetState(job) != IPP_JSTATE_PENDING) {
    forgetPageMadeAhead(papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job));
    return AheadResult::kNone;
  }
  if (made) return AheadResult::kMade;
  return memoryShort ? AheadResult::kRetry : AheadResult::kNone;
}
