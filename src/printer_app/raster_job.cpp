#include "printer_app/raster_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/collated_copies.h"
#include "engine/page_picture.h"
#include "engine/receipt_job.h"
#include "engine/receipt_options.h"
#include "image/binarizer_registry.h"
#include "printer/commands.h"
#include "printer_app/device_sink.h"
#include "printer_app/drivers.h"
#include "printer_app/job_limits.h"
#include "printer_app/job_queue.h"
#include "printer_app/paper_roll.h"
#include "printer_app/printer_status.h"
#include "printer_app/raster_page.h"
#include "printer_app/resending_sink.h"
#include "printer_app/server_memory.h"
#include "printer_app/vendor_options.h"

namespace {

// The receipt job's lines go to the job's log, its "ERROR: " line as an
// error; it stops between raster images once the job was canceled.
class JobEvents : public EncoderEvents {
 public:
  explicit JobEvents(pappl_job_t* job) : job_(job) {}
  void log(const char* line) override { logLine(PAPPL_LOGLEVEL_DEBUG, line); }
  void error(const char* line) override {
    logLine(PAPPL_LOGLEVEL_ERROR, std::strncmp(line, "ERROR: ", 7) == 0 ? line + 7 : line);
  }
  bool canceled() override { return papplJobIsCanceled(job_); }

 private:
  void logLine(pappl_loglevel_t level, const char* line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    papplLogJob(job_, level, "%s", text.c_str());
  }
  pappl_job_t* job_;
};

// After a wait without an answer: whether the printer's status query can
// still be written, through the port that checks every byte (a printer that
// cannot answer takes it; a connection that broke does not). The query is
// the printer's own, so that a printer of another dialect never takes it
// for data.
bool queryGoesThrough(pappl_job_t* job, DevicePort& port) {
  std::span<const unsigned char> bytes = statusQueryBytes(receiptModelOf(papplJobGetPrinter(job)).dialect.status);
  if (bytes.empty()) bytes = kCmdFilterStatusQuery;
  const ByteSpan query(bytes.data(), bytes.size());
  if (!port.write(std::span<const ByteSpan>(&query, 1))) return false;
  port.queryWrittenUnread(statusAnswerBytes(receiptModelOf(papplJobGetPrinter(job)).dialect.status));
  return true;
}

// queryGoesThrough for a job's printer. A connection found broken also
// explains the unanswered queries before it: the printer is not taken for
// one that never answers, so the waits after the reconnection ask it again
// and read its answers (an answer left unread when the job's own connection
// closes would make that close reset the connection and lose its last bytes).
bool connectionHolds(pappl_job_t* job, DevicePort& port) {
  if (queryGoesThrough(job, port)) return true;
  rememberSilentPrinter(papplPrinterGetID(papplJobGetPrinter(job)), false);
  return false;
}

// The printer as the application learns it: a status query until it is
// ready before each copy and at the end of the job, on the device the job
// uses now (a new one after a lost connection). An answer proves that the
// printer took every byte before the query, so the sink lets them go. The
// application asks nothing right after a copy; the next readiness wait does.
class JobPrinterLink : public PrinterLink {
 public:
  JobPrinterLink(pappl_job_t* job, DevicePort& port, ResendingSink& sink) : job_(job), port_(port), sink_(sink) {}
  bool waitUntilReady() override {
    for (;;) {
      bool answered = false;
      if (!waitUntilPrinterReady(job_, port_.device(), &answered, port_.socket())) return false;
      if (answered) {
        sink_.printerCaughtUp();
        return true;
      }
      // No answer: a printer that cannot tell its state, or a connection
      // that broke after the last bytes went out (PAPPL's flush of the query
      // says nothing). A query through the port tells the two apart.
      if (connectionHolds(job_, port_)) return true;
      if (!sink_.sendKeptAgain()) return false;
    }
  }
  void copyBegins() override {}
  CopyAnswer copyAnswer(int, int) override {
    return papplJobIsCanceled(job_) ? CopyAnswer::kCanceled : CopyAnswer::kNotAnswered;
  }
  void copiesEnd() override {}
  void pageBegins() override {}
  bool pageAnswer(bool) override { return !papplJobIsCanceled(job_); }

 private:
  pappl_job_t* job_;
  DevicePort& port_;
  ResendingSink& sink_;
};

// Bytes a job's end may leave unacknowledged when the printer answered
// just before them: more than any job's end commands.
constexpr size_t kEndBytesNotWaitedFor = 256;

// Before the job is reported done: waits until the printer took every byte
// (DevicePort::waitUntilTaken); a connection that broke first gets the kept
// bytes again, as after a failed write. False when the job was canceled,
// the server stops, or the bytes could not be sent again.
bool printerTookEverything(DevicePort& port, ResendingSink& sink) {
  // The printer's last answer proved every byte before it taken, and none
  // is owed that could come after the close and reset the connection: only
  // the job's end commands (a feed, a cut) are newer. Waiting for the
  // printer's TCP to acknowledge those (a printer may delay it by 40 to
  // 200 ms) would leave it idle between receipts.
  if (!port.answersOwed() && !sink.journal().overflowed() && sink.journal().bytes().size() <= kEndBytesNotWaitedFor) {
    port.dropLateBytes();
    if (!port.answersOwed()) return true;
  }
  for (;;) {
    switch (port.waitUntilTaken()) {
      case TakenEnd::kTaken: return true;
      case TakenEnd::kStopped: return false;
      case TakenEnd::kBroken:
        if (!sink.sendKeptAgain()) return false;
        break;
    }
  }
}

// What cuts away a piece cut short before it prints again: the job's cut
// (which feeds the paper to the cutter first); nothing when the job does not
// cut.
std::vector<unsigned char> cutAwayBytes(int32_t paperCutMode) {
  PaperCut cut = cutAfterJob(paperCutMode);
  if (cut == PaperCut::kNone) cut = cutAfterEachPage(paperCutMode);
  const Command command = paperCutCommand(cut);
  const ByteSpan bytes = command.span();
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// What a copy of a prepared page keeps to send again at most: its picture
// and the commands around it.
size_t resendRoomFor(const PreparedColourPage& prepared) { return prepared.heldBytes() + (size_t{64} << 10); }

// Why a receipt cut short could not be printed again, after "a receipt".
std::string unkeptReason(ResendJournal::Unkept why) {
  if (why == ResendJournal::Unkept::kNoMemory) return "that the server's memory was too short to keep for printing again";
  return "of more than " + std::to_string(kResendBytesPerJob >> 20) + " MB, too large to keep for printing again";
}

// The job's message once it printed a receipt again.
constexpr const char* kPrintedAgainMessage = "Printed again after the connection to the printer was lost.";

// The state of one job between the callbacks, kept as the job's data: the
// job's settings and its door into the receipt engine, on the job's device
// (and on a new one when its connection breaks).
struct RasterJob {
  RasterJob(pappl_job_t* job, pappl_device_t* device, const ThermalSensitivitySettings& s)
      : settings(s),
        port(job, device, &paperTallyOf(papplJobGetPrinter(job))),
        sink(port, cutAwayBytes(s.paperCutMode), kResendBytesPerJob, &serverMemoryBudget()),
        link(job, port, sink),
        events(job),
        receipt(settings, sink, link, events, commands) {}
  ThermalSensitivitySettings settings;
  DevicePort port;
  ResendingSink sink;
  JobPrinterLink link;
  JobEvents events;
  CommandBuffer commands{64};
  ReceiptJob receipt;
  PagePicture picture;           // the page being collected
  MemoryReservation pageMemory;  // the page's share of the server's memory
  LineWindow window{0, 0};
  int bytesPerDot = 1;
  bool blackIsHigh = false;
  bool printedPage = false;  // a page went out: the job's end bytes follow
  bool pageFailed = false;   // a page was refused or failed: no more copies follow
  int copies = 1;
  std::unique_ptr<CollatedCopies> collated;  // when the job's copies are collated
  std::string collateNote;                   // how the copies could not all be collated
  InputLimits limits;                        // longest page, from the job's media
  int32_t rowsReceived = 0;                  // rows of the page that came with data
  // The first page is made before the job starts, kept for its run rather
  // than sent: memory only when free now, nothing said to the job.
  bool ahead = false;
};

RasterJob* jobState(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

// A page made before its job started, with what it was made from.
struct PageMadeAhead {
  ThermalSensitivitySettings settings{};
  InputLimits limits;
  PreparedColourPage prepared;
  MemoryReservation memory;
};

// The pages made ahead, by printer and job id. Any thread.
std::mutex gAheadMutex;
std::map<std::pair<int, int>, PageMadeAhead>& pagesAhead() {
  static auto* pages = new std::map<std::pair<int, int>, PageMadeAhead>;
  return *pages;
}

std::pair<int, int> aheadKey(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

// The job's settings as startRasterJob reads them: the printer's defaults,
// the job's options, the model's head. `ignored` (may be null) gets a note
// for each option that was left out.
ThermalSensitivitySettings settingsOfJob(pappl_job_t* job, pappl_pr_options_t* options,
                                         std::vector<std::string>* ignored) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  ThermalSensitivitySettings settings = receiptSettingsForJob(attrs, options, ignored);
  ippDelete(attrs);
  settings.printableWidth = receiptModelOf(printer).dots;
  settings.model = printerModelIndex(receiptModelOf(printer));
  return settings;
}

// Collated unless the job asks for its copies uncollated: PAPPL's
// multiple-document-handling-default is separate-documents-collated-copies.
bool collatesCopies(pappl_job_t* job) {
  ipp_attribute_t* attr = papplJobGetAttribute(job, "multiple-document-handling");
  const char* value = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return !value || std::strcmp(value, "separate-documents-uncollated-copies") != 0;
}

const char* methodName(int32_t code) {
  const BinarizerEntry* method = findBinarizer(code);
  return method ? method->ippKeyword : "?";
}

// What collated copies did beyond keeping the page, in the job's log and
// message.
void noteCollation(pappl_job_t* job, RasterJob* state) {
  const std::string& note = state->collated->note();
  if (note.empty()) return;
  papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", note.c_str());
  state->collateNote = note;
  papplJobSetMessage(job, "%s", state->collateNote.c_str());
}

// The page's picture and its share of memory are given back, and the heap's
// free memory goes back to the system.
void releasePage(RasterJob* state) {
  resizePagePicture(state->picture, 0, 0);
  state->pageMemory.release();
  giveBackFreeMemory();
}

// Takes the memory that page `page` of `height` rows needs from the
// server's budget. A job that keeps collated pages sends their copies first
// rather than wait while holding them.
bool reservePageMemory(pappl_job_t* job, RasterJob* state, unsigned page, int32_t height) {
  if (state->pageMemory.bytes() > 0) return true;  // taken before the picture was decoded
  const size_t need = colourPageNeedBytes(state->window.width, height, state->settings);
  if (need == 0) return true;  // resizePagePicture refuses the size
  MemoryBudget& budget = serverMemoryBudget();
  if (budget.tryReserve(need)) {
    state->pageMemory = MemoryReservation(budget, need);
    return true;
  }
  if (state->ahead) return false;
  if (state->collated && state->collated->keptPages() > 0) {
    if (state->collated->makeRoom() != PageResult::kPrinted) {
      if (!papplJobIsCanceled(job))
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to print copy %d of page %d.", state->collated->stoppedCopy(),
                    state->collated->stoppedPage());
      return false;
    }
    noteCollation(job, state);
  }
  std::string refusal;
  if (!waitForPageMemory(job, need, page, state->window.width, height, &state->pageMemory, &refusal)) {
    if (!refusal.empty()) refuseJob(job, InputFault::kUnprintable, refusal);
    return false;
  }
  if (!state->collateNote.empty()) papplJobSetMessage(job, "%s", state->collateNote.c_str());
  return true;
}

// Sends a prepared page (when `preparedOk`) as the job's page `page`: once
// per copy, or its first copy with the page kept for the others when the
// copies are collated; then the page's memory is given back.
bool sendPage(pappl_job_t* job, RasterJob* state, PreparedColourPage prepared, bool preparedOk, unsigned page) {
  const int copies = state->copies;
  // The bytes the copies keep to send again take the page's share for them.
  if (preparedOk) state->sink.offerRoom(state->pageMemory.split(resendRoomFor(prepared)));
  PageResult result = PageResult::kFailed;
  if (preparedOk && state->collated) {
    CollatedCopies& collated = *state->collated;
    // Kept pages take their own room (KeptPagesBudget, within the server's).
    state->pageMemory.release();
    result = collated.printPreparedPage(std::move(prepared));
    noteCollation(job, state);
  } else if (preparedOk) {
    result = state->receipt.sendColourPage(prepared, copies);
  }
  prepared = PreparedColourPage{};
  releasePage(state);
  switch (result) {
    case PageResult::kPrinted:
      state->printedPage = true;
      if (state->collated && state->collated->pageKept())
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page %u: copy 1 of %d sent; %lu pages (%lu bytes) kept for the others.",
                    page, copies, static_cast<unsigned long>(state->collated->keptPages()),
                    static_cast<unsigned long>(state->collated->keptBytes()));
      else
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page %u: %d cop%s sent.", page, copies, copies == 1 ? "y" : "ies");
      return true;
    case PageResult::kCanceled: return false;
    case PageResult::kFailed:
      state->pageFailed = true;
      if (state->sink.lostUnkept() != ResendJournal::Unkept::kNone)
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The connection to the printer was lost during a receipt %s.",
                    unkeptReason(state->sink.lostUnkept()).c_str());
      if (state->collated && state->collated->stoppedPage() > 0 && state->collated->stoppedCopy() > 0)
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to print copy %d of page %d.", state->collated->stoppedCopy(),
                    state->collated->stoppedPage());
      else
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to print page %u.", page);
      return false;
  }
  return false;
}

}  // namespace

bool waitForPageMemory(pappl_job_t* job, size_t bytes, unsigned page, int width, int height,
                       MemoryReservation* reservation, std::string* refusal) {
  MemoryBudget& budget = serverMemoryBudget();
  pappl_system_t* system = papplPrinterGetSystem(papplJobGetPrinter(job));
  const std::string needText = memorySizeText(bytes);
  const MemoryBudget::Wait wait = budget.reserve(
      bytes, [&] { return papplJobIsCanceled(job) || papplSystemIsShutdown(system); },
      [&] {
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u waits for %s of memory held by other jobs.", page,
                    needText.c_str());
        papplJobSetMessage(job, "Waiting for memory (%s) held by other jobs.", needText.c_str());
      });
  switch (wait) {
    case MemoryBudget::Wait::kReserved: *reservation = MemoryReservation(budget, bytes); return true;
    case MemoryBudget::Wait::kTooLarge:
      *refusal = "Page " + std::to_string(page) + " of " + std::to_string(width) + "x" + std::to_string(height) +
                 " dots needs " + needText + " to print, more than the server's " + memorySizeText(budget.limit()) +
                 " (memory-limit).";
      return false;
    case MemoryBudget::Wait::kStopped:
    case MemoryBudget::Wait::kClosed:
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u stopped while waiting for memory.", page);
      return false;
  }
  return false;
}

size_t pageNeedForJob(pappl_job_t* job, pappl_pr_options_t* options, int width, int height) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  const ThermalSensitivitySettings settings = receiptSettingsForJob(attrs, options);
  ippDelete(attrs);
  return colourPageNeedBytes(width, height, settings);
}

void adoptPageMemory(pappl_job_t* job, MemoryReservation reservation) {
  if (RasterJob* state = jobState(job)) state->pageMemory = std::move(reservation);
}

bool printPageMadeAhead(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, bool* printed) {
  PageMadeAhead made;
  {
    std::lock_guard lock(gAheadMutex);
    auto it = pagesAhead().find(aheadKey(job));
    if (it == pagesAhead().end()) return false;
    made = std::move(it->second);
    pagesAhead().erase(it);
  }
  // Made with what the job says now (its options or the printer's defaults
  // may have changed since): else it is made again.
  if (!(made.settings == settingsOfJob(job, options, nullptr)) || !(made.limits == jobInputLimits(job, options))) {
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "The settings changed since its page was made: made again.");
    return false;
  }
  startRasterJob(job, options, device);
  RasterJob* state = jobState(job);
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page 1 was made while the printer printed the job before.");
  state->pageMemory = std::move(made.memory);
  const bool sent = !papplJobIsCanceled(job) && sendPage(job, state, std::move(made.prepared), true, 1);
  *printed = endRasterJob(job, options, device) && sent;
  return true;
}

void forgetPageMadeAhead(int printerId, int jobId) {
  PageMadeAhead dropped;
  std::lock_guard lock(gAheadMutex);
  auto& pages = pagesAhead();
  for (auto it = pages.begin(); it != pages.end();)
    if (it->first.first == printerId && (jobId == 0 || it->first.second == jobId)) {
      dropped = std::move(it->second);
      it = pages.erase(it);
    } else {
      ++it;
    }
}

namespace {

RasterJob* startJobState(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, bool ahead) {
  std::vector<std::string> ignored;
  const ThermalSensitivitySettings settings = settingsOfJob(job, options, &ignored);
  if (!ahead)
    for (const std::string& note : ignored) papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", note.c_str());
  auto* state = new RasterJob(job, device, settings);
  state->ahead = ahead;
  state->limits = jobInputLimits(job, options);
  state->copies = options->copies > 0 ? options->copies : 1;
  if (state->copies > 1 && collatesCopies(job))
    state->collated =
        std::make_unique<CollatedCopies>(state->receipt, state->copies, state->events, serverKeptPagesBudget());
  papplJobSetData(job, state);
  return state;
}

}  // namespace

bool startRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  RasterJob* state = startJobState(job, options, device, false);
  const ThermalSensitivitySettings& s = state->settings;
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG,
              "Settings: method=%s threshold=%d brightness=%d contrast=%d density=%d paper-mode=%d feed=%d "
              "after-feed=%d offsets=%d,%d inversion=%d cut=%d drawer=%d trim=%d",
              methodName(s.binarizationAlgorithm), s.threshholdByManual, s.brightness, s.contrast, s.density,
              s.paperMode, s.openingFeed, s.afterPrintFeed, s.horizontalOffset, s.verticalOffset,
              s.blackAndWhiteInversion, s.paperCutMode, s.cashDrawer, s.trimBlank);
  if (state->copies > 1)
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Copies: %d, %s.", state->copies,
                state->collated ? "collated" : "uncollated");
  return true;
}

bool startRasterJobAhead(pappl_job_t* job, pappl_pr_options_t* options) {
  startJobState(job, options, nullptr, true);
  return true;
}

bool startRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  (void)device;
  RasterJob* state = jobState(job);
  const cups_page_header2_t& h = options->header;
  if (!state) return false;
  const PageLayout layout = pageLayoutFor(h, page, state->limits);
  if (layout.fault != InputFault::kNone) {
    if (state->ahead) return false;
    refuseJob(job, layout.fault, layout.error);
    state->pageFailed = true;
    return false;
  }
  state->bytesPerDot = layout.bytesPerDot;
  state->blackIsHigh = layout.blackIsHigh;
  state->window = layout.window;
  state->rowsReceived = 0;
  if (!reservePageMemory(job, state, page, static_cast<int32_t>(h.cupsHeight))) {
    state->pageFailed = true;
    return false;
  }
  if (!resizePagePicture(state->picture, state->window.width, static_cast<int32_t>(h.cupsHeight), state->bytesPerDot)) {
    if (state->ahead) return false;
    refuseJob(job, InputFault::kUnprintable,
              "Unable to hold page " + std::to_string(page) + " of " + std::to_string(h.cupsWidth) + "x" +
                  std::to_string(h.cupsHeight) + " dots.");
    state->pageFailed = true;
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
  unsigned char* row = pagePictureRow(state->picture, static_cast<int32_t>(y));
  if (state->picture.bytesPerDot == 1)
    lineToGrayRow(line, state->window, state->blackIsHigh, row);
  else
    lineToPictureRow(line, state->window, state->bytesPerDot, state->blackIsHigh, row);
  if (static_cast<int32_t>(y) >= state->rowsReceived) state->rowsReceived = static_cast<int32_t>(y) + 1;
  return true;
}

bool endRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  (void)options;
  (void)device;
  RasterJob* state = jobState(job);
  if (!state) return false;
  if (papplJobIsCanceled(job)) {
    releasePage(state);
    return false;
  }
  if (state->rowsReceived < state->picture.height) {
    refuseJob(job, InputFault::kTruncated, truncatedPageMessage(page, state->rowsReceived, state->picture.height));
    releasePage(state);
    state->pageFailed = true;
    return false;
  }
  PagePicture& picture = state->picture;
  // The page pipeline takes RGB; the page is prepared, its picture freed,
  // and only the packed page stays while its copies go out.
  PreparedColourPage prepared;
  bool preparedOk = expandPagePictureToRgb(picture);
  if (!preparedOk && !state->ahead)
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to allocate %s for page %u.",
                memorySizeText(pagePictureBytes(picture.width, picture.height, 3)).c_str(), page);
  else if (preparedOk)
    preparedOk = state->receipt.prepareColourPage(picture.pixels.data(), picture.width, picture.height, &prepared);
  resizePagePicture(picture, 0, 0);
  state->pageMemory.shrinkTo(prepared.heldBytes() + resendRoomFor(prepared));
  if (state->ahead) {
    if (preparedOk) {
      PageMadeAhead made{state->settings, state->limits, std::move(prepared), std::move(state->pageMemory)};
      std::lock_guard lock(gAheadMutex);
      pagesAhead()[aheadKey(job)] = std::move(made);
    }
    releasePage(state);
    return preparedOk;
  }
  return sendPage(job, state, std::move(prepared), preparedOk, page);
}

bool endRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options;
  (void)device;
  RasterJob* state = jobState(job);
  if (!state) return false;
  if (state->ahead) {
    papplJobSetData(job, nullptr);
    delete state;
    return true;
  }
  bool ok = true;
  // The kept pages' other copies, unless the job was canceled or ended by
  // a page that could not be printed (PAPPL aborts it for bad raster data).
  if (state->collated && state->collated->keptPages() > 0 && !papplJobIsCanceled(job) && !state->pageFailed &&
      papplJobGetState(job) != IPP_JSTATE_ABORTED) {
    CollatedCopies& collated = *state->collated;
    const size_t pages = collated.keptPages();
    const PageResult result = collated.sendKeptCopies();
    if (result == PageResult::kPrinted) {
      papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "The other %d cop%s of the last %lu pages sent.", state->copies - 1,
                  state->copies == 2 ? "y" : "ies", static_cast<unsigned long>(pages));
    } else if (result == PageResult::kFailed) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to print copy %d of page %d.", collated.stoppedCopy(),
                  collated.stoppedPage());
      ok = false;
    }
  }
  if (!papplJobIsCanceled(job) && state->printedPage) {
    // Only the job's end is left to send: the next job may make its page.
    jobSentItsPages(job);
    const bool finished = state->receipt.finish();
    if (!finished && !papplJobIsCanceled(job))
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send the end of the job to the printer.");
    ok = finished && ok;
  }
  // The job is done once the printer has its last byte: closing the
  // connection before could lose them.
  if (ok && !papplJobIsCanceled(job)) ok = printerTookEverything(state->port, state->sink);
  if (state->sink.lostUnkept() != ResendJournal::Unkept::kNone)
    papplJobSetMessage(job, "Not printed whole: the connection to the printer was lost during a receipt %s.",
                       unkeptReason(state->sink.lostUnkept()).c_str());
  // Waiting for the printer may have changed the job's message since.
  else if (ok && state->sink.resends() > 0)
    papplJobSetMessage(job, "%s%s%s", kPrintedAgainMessage, state->collateNote.empty() ? "" : " ",
                       state->collateNote.c_str());
  else if (!state->collateNote.empty())
    papplJobSetMessage(job, "%s", state->collateNote.c_str());
  if (state->sink.resends() > 0)
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Sent again %d time%s after the connection to the printer was lost.",
                state->sink.resends(), state->sink.resends() == 1 ? "" : "s");
  papplJobSetData(job, nullptr);
  delete state;
  giveBackFreeMemory();
  paperJobEnded(papplJobGetPrinter(job));
  return ok;
}

bool printRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  DevicePort port(job, device, &paperTallyOf(papplJobGetPrinter(job)));
  if (!waitUntilPrinterReady(job, port.device(), nullptr, port.socket())) return false;
  const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the job file: %s",
                std::generic_category().message(errno).c_str());
    return false;
  }
  pappl_printer_t* printer = papplJobGetPrinter(job);
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  const std::vector<unsigned char> cutAway = cutAwayBytes(receiptSettingsForJob(attrs, options).paperCutMode);
  ippDelete(attrs);
  // The file is the kept copy: after a lost connection it is sent again from
  // its start, after the cut that cuts the piece away.
  unsigned char buffer[65536];
  bool ok = true;
  int resends = 0;
  for (bool again = false;; again = true) {
    if (again) {
      if (!port.reconnect()) {
        ok = false;
        break;
      }
      ++resends;
      if (!cutAway.empty()) {
        const ByteSpan cut(cutAway.data(), cutAway.size());
        if (!port.write(std::span<const ByteSpan>(&cut, 1))) continue;
      }
      if (lseek(fd, 0, SEEK_SET) != 0) {
        ok = false;
        break;
      }
    }
    bool sent = true;
    ssize_t n = 0;
    while (sent && (n = read(fd, buffer, sizeof buffer)) > 0) {
      if (papplJobIsCanceled(job)) break;
      const ByteSpan piece(buffer, static_cast<size_t>(n));
      sent = port.write(std::span<const ByteSpan>(&piece, 1));
    }
    if (n < 0) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to read the job file: %s",
                  std::generic_category().message(errno).c_str());
      ok = false;
      break;
    }
    if (!sent) continue;
    if (papplJobIsCanceled(job)) break;
    // An answer to a status query proves the printer took the file; a query
    // that cannot be written shows a connection broken after the last byte.
    bool answered = false;
    if (!waitUntilPrinterReady(job, port.device(), &answered, port.socket())) break;
    if (!answered && !connectionHolds(job, port)) continue;
    // Done once the printer has every byte; a connection that broke first
    // gets the file again.
    const TakenEnd taken = port.waitUntilTaken();
    if (taken == TakenEnd::kBroken) continue;
    if (taken == TakenEnd::kStopped) ok = false;
    break;
  }
  close(fd);
  paperJobEnded(papplJobGetPrinter(job));
  if (!ok && !papplJobIsCanceled(job)) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to send the job to the printer.");
  if (ok && resends > 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Sent again %d time%s after the connection to the printer was lost.", resends,
                resends == 1 ? "" : "s");
    papplJobSetMessage(job, "%s", kPrintedAgainMessage);
  }
  return ok;
}
