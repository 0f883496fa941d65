// The replaced PAPPL functions, reached through libpappl's own entry points
// in a running system (a job submitted, a document validated, a streamed
// raster job, a system that fails to start), the start-up check, and the
// duties the job queue took over (timed holds, a job whose thread cannot
// start, jobs cut off by a stop).
#include "printer_app/pappl_replacements.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "printer_app/app_system.h"
#include "printer_app/drivers.h"
#include "printer_app/job_queue.h"
#include "test_raster.h"

#include "printer_app/pappl_sanitizer_suppressions.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls `done` every 50 ms until it holds or `limit` has passed.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A grey picture `height` rows high, 576 dots wide.
void writePng(const fs::path& path, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 576;
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(576u * static_cast<unsigned>(height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i / 576 + i % 576) % 256);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 576, nullptr));
}

// A port on 127.0.0.1 where nothing listens (a printer switched off).
int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

void sameFunction() {}

}  // namespace

TEST(PapplReplacements, LibpapplReachesEachReplacement) {
  EXPECT_EQ(papplReplacementProblem(), "");
  ASSERT_EQ(papplReplacements().size(), 4u);
  for (const PapplReplacement& r : papplReplacements()) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, r.name), r.ours) << r.name;
    EXPECT_TRUE(libpapplRelocates(r.name)) << r.name;
  }
  // PAPPL 1.4's name of its job check, and a function libpappl never calls
  // itself: no relocation names them.
  EXPECT_FALSE(libpapplRelocates("_papplPrinterCheckJobsNoLock"));
  EXPECT_FALSE(libpapplRelocates("papplJobGetImpressions"));
}

TEST(PapplReplacements, AProblemIsNamedWithItsCause) {
  struct Case {
    PapplReplacement replacement;
    const char* sentence;
  };
  const Case cases[] = {
      // libpappl's own is found first: the program's is not reached.
      {{"_papplPrinterCheckJobs", reinterpret_cast<void*>(&sameFunction)},
       "libpappl does not reach this program's _papplPrinterCheckJobs"},
      // A name libpappl does not have (renamed in another PAPPL).
      {{"_papplPrinterCheckJobsNoSuchName", nullptr}, "libpappl has no function _papplPrinterCheckJobsNoSuchName"},
      // A function libpappl has but calls directly (as after
      // -Bsymbolic-functions): no relocation names it.
      {{"papplJobGetImpressions", dlsym(RTLD_DEFAULT, "papplJobGetImpressions")},
       "libpappl calls its own papplJobGetImpressions directly"},
  };
  for (const Case& c : cases) {
    std::vector<PapplReplacement> table = papplReplacements();
    table.insert(table.begin() + 1, c.replacement);
    const std::string problem = papplReplacementProblem(table);
    EXPECT_NE(problem.find(c.sentence), std::string::npos) << problem;
    EXPECT_NE(problem.find("PAPPL 1.3.1"), std::string::npos) << problem;
  }
}

TEST(PapplReplacements, ASystemThatCannotStartIsDeletedThroughTheReplacement) {
  const int before = replacementCalls("papplSystemDelete");
  // PAPPL cannot make this spool folder: papplSystemCreate deletes the
  // half-made system itself.
  pappl_system_t* system = papplSystemCreate(PAPPL_SOPTIONS_NONE, "rvtest", 0, nullptr, "/nonexistent/rv/spool",
                                             "/dev/null", PAPPL_LOGLEVEL_ERROR, nullptr, false);
  EXPECT_EQ(system, nullptr);
  EXPECT_EQ(replacementCalls("papplSystemDelete"), before + 1);
}

TEST(HoldReleaseTime, FollowsTheKeywordsInLocalTime) {
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // Wednesday 2026-12-16, at the hour given.
  auto wednesday = [](int hour, int minute = 0) {
    tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
  };
  const time_t day = wednesday(0);
  struct Case {
    const char* keyword;
    time_t heldAt;
    time_t release;  // 0: never
  };
  const Case cases[] = {
      {"night", wednesday(10, 30), day + 18 * 3600},
      {"evening", wednesday(19), wednesday(19)},  // already evening: at once
      {"night", wednesday(3), wednesday(3)},
      {"day-time", wednesday(19), day + 30 * 3600},  // 6:00 on Thursday
      {"day-time", wednesday(9), wednesday(9)},
      {"second-shift", wednesday(9), day + 16 * 3600},
      {"second-shift", wednesday(17), wednesday(17)},
      {"third-shift", wednesday(9), day + 24 * 3600},
      {"third-shift", wednesday(7), wednesday(7)},
      {"weekend", wednesday(9), day + 2 * 86400 + 18 * 3600},  // Friday 18:00
      {"indefinite", wednesday(9), 0},
      {"no-such-keyword", wednesday(9), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(holdReleaseTime(c.keyword, 0, c.heldAt), c.release) << c.keyword << " held at " << c.heldAt;
  // A job-hold-until-time is its own release time.
  EXPECT_EQ(holdReleaseTime("", wednesday(12), wednesday(9)), wednesday(12));
  EXPECT_EQ(holdReleaseTime(nullptr, wednesday(12), wednesday(9)), wednesday(12));
  EXPECT_EQ(holdReleaseTime(nullptr, 0, wednesday(9)), 0);
  if (saved)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(RequeueInterruptedJobs, JobsCutOffByAStopArePendingAgain) {
  const fs::path dir = fs::temp_directory_path() / ("rv-requeue-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path state = dir / "app.state";
  // PAPPL 1.3.1's state file: job 3 was printing, job 4 waiting, job 2
  // done, job 5 was printing and its name holds the text of a state.
  const std::string before =
      "DNSSDName \"rv\"\n"
      "<Printer name=\"rv80\" id=\"1\">\n"
      "NextJobId 6\n"
      "Job id=\"2\" name=\"a\" username=\"root\" format=\"image/png\" state=\"9\" state_reasons=\"0\"\n"
      "Job id=\"3\" name=\"b\" username=\"root\" format=\"image/png\" filename=\"/s/3.png\" state=\"5\" "
      "state_reasons=\"16385\" processing=\"1\"\n"
      "Job id=\"4\" name=\"c\" username=\"root\" format=\"image/png\" filename=\"/s/4.png\" state=\"3\"\n"
      "Job id=\"5\" name=\"d state=\\\"5\\\"\" username=\"root\" format=\"image/png\" filename=\"/s/5.png\" "
      "state=\"5\"\n"
      "</Printer>\n";
  std::ofstream(state) << before;
  const std::vector<int> ids = requeueInterruptedJobs(state.string());
  EXPECT_EQ(ids, (std::vector<int>{3, 5}));
  std::string expected = before;
  auto replace = [&expected](const std::string& from, const std::string& to) {
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  // job-printing (0x4000) leaves the reasons; the state becomes pending.
  replace("state=\"5\" state_reasons=\"16385\"", "state=\"3\" state_reasons=\"1\"");
  replace("filename=\"/s/5.png\" state=\"5\"", "filename=\"/s/5.png\" state=\"3\"");
  EXPECT_EQ(readFile(state), expected);
  // Nothing to do a second time, and a missing file is no error.
  EXPECT_TRUE(requeueInterruptedJobs(state.string()).empty());
  EXPECT_EQ(readFile(state), expected);
  EXPECT_TRUE(requeueInterruptedJobs((dir / "missing.state").string()).empty());
  fs::remove_all(dir);
}

// A running system of the application, with one printer writing into a
// folder (each job a new file), its domain socket for IPP requests.
class RunningSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rv-replacements.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "out");
    socket_ = (dir_ / "sock").string();
    system_ = papplSystemCreate(PAPPL_SOPTIONS_MULTI_QUEUE, "rvtest", 0, nullptr, (dir_ / "spool").c_str(),
                                (dir_ / "log").c_str(), PAPPL_LOGLEVEL_DEBUG, nullptr, false);
    ASSERT_NE(system_, nullptr);
    ASSERT_TRUE(papplSystemAddListeners(system_, socket_.c_str()));
    papplSystemSetPrinterDrivers(system_, static_cast<int>(receiptDrivers().size()), receiptDrivers().data(), nullptr,
                                 nullptr, queuedDriverCallback, nullptr);
    startQueue();
    setUpAppSystem(system_);
    printer_ = addPrinter("rv80", "file://" + (dir_ / "out").string());
    ASSERT_NE(printer_, nullptr);
    runner_ = std::thread([this] { papplSystemRun(system_); });
    ASSERT_TRUE(waitUntil([this] { return papplSystemIsRunning(system_); }));
  }

  void TearDown() override {
    if (runner_.joinable()) {
      papplSystemShutdown(system_);
      runner_.join();
    }
    if (system_) papplSystemDelete(system_);
    setJobQueueTimingForTests(nullptr, 30, 3);
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Starts the job queue before the application would (its later start
  // then does nothing); the application's own by default.
  virtual void startQueue() {}

  pappl_printer_t* addPrinter(const char* name, const std::string& uri) {
    return papplPrinterCreate(system_, 0, name, "vantrel_tp80", "", uri.c_str());
  }

  // A job of a PNG picture `height` rows high, as `submit` makes one.
  pappl_job_t* submitPng(pappl_printer_t* printer, int height) {
    const fs::path file = dir_ / ("picture-" + std::to_string(++pictures_) + ".png");
    writePng(file, height);
    // PAPPL keeps the name's pointer: it must outlive the job.
    const std::string& name = names_.emplace_back(file.filename().string());
    return papplJobCreateWithFile(printer, "root", "image/png", name.c_str(), 0, nullptr, file.c_str());
  }

  // A job's state and message as an IPP client reads them (under PAPPL's
  // locks; its accessors take none).
  struct JobView {
    ipp_jstate_t state = IPP_JSTATE_ABORTED;
    std::string message;
  };
  JobView view(pappl_job_t* job) {
    JobView v;
    http_t* http = connect();
    ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, papplPrinterGetName(papplJobGetPrinter(job)));
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", papplJobGetID(job));
    ipp_t* response = cupsDoRequest(http, request, "/ipp/system");
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
      v.state = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT))
      v.message = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    ippDelete(response);
    httpClose(http);
    return v;
  }

  ipp_t* newRequest(ipp_op_t operation, const char* printerName) {
    ipp_t* request = ippNewRequest(operation);
    const std::string uri = std::string("ipp://localhost/ipp/print/") + printerName;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
    return request;
  }

  http_t* connect() {
    return httpConnect2(socket_.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
  }

  std::string log() { return readFile(dir_ / "log"); }

  fs::path dir_;
  std::string socket_;
  pappl_system_t* system_ = nullptr;
  pappl_printer_t* printer_ = nullptr;
  std::thread runner_;
  int pictures_ = 0;
  std::list<std::string> names_;
};

TEST_F(RunningSystem, ASubmittedJobIsStartedByTheQueueInItsTurn) {
  const int before = replacementCalls("_papplPrinterCheckJobs");
  pappl_job_t* first = submitPng(printer_, 64);
  pappl_job_t* second = submitPng(printer_, 64);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(waitUntil([&] { return view(second).state >= IPP_JSTATE_CANCELED; })) << log();
  EXPECT_EQ(view(first).state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(view(second).state, IPP_JSTATE_COMPLETED);
  // libpappl's job creation called the replacement, and the dispatcher
  // (not PAPPL's own check, which logs "Starting job N.") started both.
  EXPECT_GT(replacementCalls("_papplPrinterCheckJobs"), before);
  const std::string text = log();
  EXPECT_NE(text.find("[Job 1] Started in its turn."), std::string::npos) << text;
  EXPECT_NE(text.find("[Job 2] Started in its turn."), std::string::npos) << text;
  EXPECT_EQ(text.find("Starting job "), std::string::npos);
  EXPECT_LT(text.find("[Job 1] Completed"), text.find("[Job 2] Starting print job."));
  int printed = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "out")) printed += entry.file_size() > 0;
  EXPECT_EQ(printed, 2);
}

TEST_F(RunningSystem, ADocumentIsValidatedThroughTheGate) {
  http_t* http = connect();
  ASSERT_NE(http, nullptr);
  struct Case {
    const char* format;
    ipp_status_t status;
  };
  for (const Case& c :
       {Case{"application/pdf", IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED}, Case{"image/png", IPP_STATUS_OK}}) {
    const int before = replacementCalls("_papplJobValidateDocumentAttributes");
    ipp_t* request = newRequest(IPP_OP_VALIDATE_JOB, "rv80");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, c.format);
    ippDelete(cupsDoRequest(http, request, "/ipp/print/rv80"));
    EXPECT_EQ(cupsLastError(), c.status) << c.format << ": " << cupsLastErrorString();
    EXPECT_EQ(replacementCalls("_papplJobValidateDocumentAttributes"), before + 1) << c.format;
  }
  httpClose(http);
}

TEST_F(RunningSystem, AStreamedRasterJobWaitsPendingWhileTheJobBeforeItHasThePrinter) {
  // The printer is off: the first job keeps it, waiting, pending.
  pappl_printer_t* away = addPrinter("away", "socket://127.0.0.1:" + std::to_string(closedPort()));
  ASSERT_NE(away, nullptr);
  pappl_job_t* first = submitPng(away, 32);
  ASSERT_TRUE(waitUntil([&] { return view(first).message == "Waiting for the printer to come back."; })) << log();
  EXPECT_EQ(view(first).state, IPP_JSTATE_PENDING);
  EXPECT_TRUE(papplPrinterGetReasons(away) & PAPPL_PREASON_OFFLINE);
  EXPECT_NE(papplPrinterGetState(away), IPP_PSTATE_STOPPED);

  const int before = replacementCalls("_papplJobProcessRaster");
  const std::vector<unsigned char> raster =
      makeRasterStream({makePatternPage(makePageHeader(576, 32, 8, CUPS_CSPACE_K))}, CUPS_RASTER_WRITE_PWG);
  ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
  std::thread client([&] {
    http_t* http = connect();
    ipp_t* request = newRequest(IPP_OP_PRINT_JOB, "away");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
    if (cupsSendRequest(http, request, "/ipp/print/away", raster.size()) == HTTP_STATUS_CONTINUE)
      cupsWriteRequestData(http, reinterpret_cast<const char*>(raster.data()), raster.size());
    ippDelete(cupsGetResponse(http, "/ipp/print/away"));
    status = cupsLastError();
    ippDelete(request);
    httpClose(http);
  });
  pappl_job_t* second = nullptr;
  const bool arrived = waitUntil([&] {
    second = papplPrinterFindJob(away, papplJobGetID(first) + 1);
    return second && replacementCalls("_papplJobProcessRaster") > before;
  });
  if (arrived) {
    // Waiting for its turn, it is pending and the printer is not processing.
    EXPECT_EQ(view(second).state, IPP_JSTATE_PENDING);
    EXPECT_NE(papplPrinterGetState(away), IPP_PSTATE_PROCESSING);
    papplJobCancel(second);
  }
  client.join();
  ASSERT_TRUE(arrived) << log();
  EXPECT_EQ(status, IPP_STATUS_OK) << cupsLastErrorString();
  EXPECT_EQ(view(second).state, IPP_JSTATE_CANCELED);
  EXPECT_EQ(view(first).state, IPP_JSTATE_PENDING);
  papplJobCancel(first);
  EXPECT_TRUE(waitUntil([&] { return !(papplPrinterGetReasons(away) & PAPPL_PREASON_OFFLINE); })) << log();
}

TEST_F(RunningSystem, AJobHeldUntilATimeIsReleasedWhenItComes) {
  pappl_printer_t* away = addPrinter("away", "socket://127.0.0.1:" + std::to_string(closedPort()));
  pappl_job_t* first = submitPng(away, 32);  // keeps the printer
  pappl_job_t* second = submitPng(away, 32);
  ASSERT_TRUE(waitUntil([&] { return !view(first).message.empty(); })) << log();
  const time_t until = time(nullptr) + 2;
  ASSERT_TRUE(papplJobHold(second, "root", nullptr, until));
  EXPECT_EQ(view(second).state, IPP_JSTATE_HELD);
  ASSERT_TRUE(waitUntil([&] { return view(second).state == IPP_JSTATE_PENDING; })) << log();
  EXPECT_GE(time(nullptr), until) << "released before its time";
  EXPECT_EQ(papplJobGetAttribute(second, "job-hold-until-time"), nullptr);
  papplJobCancel(second);
  papplJobCancel(first);
}

// The job queue's threads start with this: it always fails.
int noThread(pthread_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST_F(RunningSystem, AJobsMessageIsReadWholeWhileAnotherThreadChangesIt) {
  pappl_job_t* job = submitPng(printer_, 64);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(waitUntil([&] { return view(job).state == IPP_JSTATE_COMPLETED; })) << log();
  const std::string before = jobMessage(job);
  const std::string odd(200, 'a'), even(300, 'b');
  // papplJobSetMessage frees the message it replaces: a reader holding
  // PAPPL's pointer would read freed memory.
  std::atomic<bool> written{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) papplJobSetMessage(job, "%s", (i % 2 ? odd : even).c_str());
    written = true;
  });
  int torn = 0;
  while (!written) {
    const std::string message = jobMessage(job);
    if (message != odd && message != even && message != before) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(jobMessage(job), odd);
  EXPECT_EQ(jobMessage(nullptr), "");
}

// State saves the test lets go one at a time.
struct HeldSaves {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int begun = 0;
  int made = 0;

  int count(int HeldSaves::*which) {
    std::lock_guard<std::mutex> lock(mutex);
    return this->*which;
  }
};
HeldSaves gHeldSaves;

void heldSave(pappl_system_t*) {
  std::unique_lock<std::mutex> lock(gHeldSaves.mutex);
  ++gHeldSaves.begun;
  gHeldSaves.changed.wait(lock, [] { return gHeldSaves.open; });
  ++gHeldSaves.made;
}

class SavingSystem : public RunningSystem {
 protected:
  void startQueue() override {
    JobQueueHooks hooks;
    hooks.saveState = heldSave;
    startJobQueue(system_, hooks);
  }
};

TEST_F(SavingSystem, JobsPrintWhileASaveIsUnderWayAndTheChangesMeanwhileAreSavedTogether) {
  pappl_job_t* job = submitPng(printer_, 64);
  ASSERT_NE(job, nullptr);
  // The new job asks for a save, which does not end.
  ASSERT_TRUE(waitUntil([] { return gHeldSaves.count(&HeldSaves::begun) == 1; })) << log();
  // The job is started and printed meanwhile.
  ASSERT_TRUE(waitUntil([&] { return view(job).state == IPP_JSTATE_COMPLETED; })) << log();
  EXPECT_TRUE(requestStateSave());
  EXPECT_TRUE(requestStateSave());
  {
    std::lock_guard<std::mutex> lock(gHeldSaves.mutex);
    gHeldSaves.open = true;
  }
  gHeldSaves.changed.notify_all();
  // The job's start and end and both requests: one more save.
  ASSERT_TRUE(waitUntil([] { return gHeldSaves.count(&HeldSaves::made) == 2; }));
  EXPECT_EQ(gHeldSaves.count(&HeldSaves::begun), 2);
  // A save asked for as the server stops is made before it ends.
  EXPECT_TRUE(requestStateSave());
  papplSystemShutdown(system_);
  runner_.join();
  papplSystemDelete(system_);
  system_ = nullptr;
  EXPECT_EQ(gHeldSaves.count(&HeldSaves::made), 3);
  EXPECT_FALSE(requestStateSave());
}

class NoJobThreads : public RunningSystem {
 protected:
  void SetUp() override {
    setJobQueueTimingForTests(noThread, 2, 3);
    RunningSystem::SetUp();
  }
};

TEST_F(NoJobThreads, AJobWhoseThreadCannotStartEndsAbortedWithItsReason) {
  pappl_job_t* job = submitPng(printer_, 32);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(waitUntil([&] { return view(job).state >= IPP_JSTATE_CANCELED; })) << log();
  const JobView v = view(job);
  EXPECT_EQ(v.state, IPP_JSTATE_ABORTED);
  EXPECT_EQ(v.message,
            "Not printed: no thread could be started for it within 2 seconds (Resource temporarily unavailable).");
  EXPECT_NE(log().find("Unable to start the job's thread (Resource temporarily unavailable); trying again."),
            std::string::npos);
}

TEST_F(RunningSystem, ARasterPageThatIsRefusedEndsTheJobWithItsReason) {
  struct Case {
    unsigned width, height;
    const char* reason;
  };
  const Case cases[] = {
      {0, 32, "0 dots wide"},
      {576, 0, "no rows"},
  };
  for (const Case& c : cases) {
    cups_page_header2_t header = makePageHeader(c.width ? c.width : 576, c.height ? c.height : 32, 8, CUPS_CSPACE_K);
    header.cupsWidth = c.width;
    header.cupsHeight = c.height;
    const std::vector<unsigned char> raster =
        makeRasterStream({TestPage{header, std::vector<unsigned char>(576u * 32u, 0x80)}}, CUPS_RASTER_WRITE_PWG);
    http_t* http = connect();
    ipp_t* request = newRequest(IPP_OP_PRINT_JOB, "rv80");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
    if (cupsSendRequest(http, request, "/ipp/print/rv80", raster.size()) == HTTP_STATUS_CONTINUE)
      cupsWriteRequestData(http, reinterpret_cast<const char*>(raster.data()), raster.size());
    ipp_t* response = cupsGetResponse(http, "/ipp/print/rv80");
    const int id = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    ippDelete(request);
    httpClose(http);
    pappl_job_t* job = papplPrinterFindJob(printer_, id);
    ASSERT_NE(job, nullptr) << c.width << "x" << c.height;
    ASSERT_TRUE(waitUntil([&] { return view(job).state >= IPP_JSTATE_CANCELED; })) << log();
    const JobView v = view(job);
    EXPECT_EQ(v.state, IPP_JSTATE_ABORTED);
    EXPECT_NE(v.message.find(c.reason), std::string::npos) << c.width << "x" << c.height << ": " << v.message;
  }
}

// The descriptor under a device PAPPL opened: for a socket device, the
// connection to the printer's port; for any other device or a URI of
// another scheme, none.
TEST(NetworkDeviceSocket, IsTheConnectionOfASocketDeviceAndNothingElse) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string socketUri = "socket://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  pappl_device_t* device = papplDeviceOpen(socketUri.c_str(), "test", nullptr, nullptr);
  ASSERT_NE(device, nullptr);
  const int fd = networkDeviceSocket(device, socketUri.c_str());
  ASSERT_GE(fd, 0);
  sockaddr_in peer{};
  len = sizeof peer;
  ASSERT_EQ(getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len), 0);
  EXPECT_EQ(peer.sin_port, addr.sin_port);
  EXPECT_EQ(networkDeviceSocket(device, "usb://Vantrel/TP80?serial=1"), -1);
  EXPECT_EQ(networkDeviceSocket(device, nullptr), -1);
  papplDeviceClose(device);

  const fs::path file = fs::temp_directory_path() / ("rv-device-" + std::to_string(getpid()) + ".prn");
  const std::string fileUri = "file://" + file.string();
  pappl_device_t* fileDevice = papplDeviceOpen(fileUri.c_str(), "test", nullptr, nullptr);
  ASSERT_NE(fileDevice, nullptr);
  EXPECT_EQ(networkDeviceSocket(fileDevice, fileUri.c_str()), -1);
  // The same device named by a socket URI: its data is no socket, and is
  // not taken for one.
  EXPECT_EQ(networkDeviceSocket(fileDevice, socketUri.c_str()), -1);
  papplDeviceClose(fileDevice);
  fs::remove(file);
  close(listener);
}

TEST(UnreadableRasterReason, NamesTheHeaderValueRefused) {
  auto pwg = [](unsigned width, unsigned height, unsigned bytesPerLine) {
    cups_page_header2_t header = makePageHeader(576, 32, 8, CUPS_CSPACE_K);
    header.cupsWidth = width;
    header.cupsHeight = height;
    header.cupsBytesPerLine = bytesPerLine;
    return makeRasterStream({TestPage{header, {}}}, CUPS_RASTER_WRITE_PWG);
  };
  // Apple raster: file header, then a page header (8 bits, gray, ...,
  // width and height big-endian at bytes 12 and 16, 203 dpi).
  auto urf = [](unsigned width, unsigned height) {
    std::vector<unsigned char> bytes = {'U', 'N', 'I', 'R', 'A', 'S', 'T', 0, 0, 0, 0, 1};
    std::vector<unsigned char> page(32, 0);
    page[0] = 8;
    for (int i = 0; i < 4; ++i) {
      page[12 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
      page[16 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    bytes.insert(bytes.end(), page.begin(), page.end());
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> stream;
    size_t cut;  // bytes that arrived; 0: all
    const char* reason;
  };
  const Case cases[] = {
      {"PWG width 0", pwg(0, 32, 0), 0, "Page 1 is 0 dots wide; at most 65535 are taken."},
      {"PWG height 0", pwg(576, 0, 576), 0, "Page 1 has no rows."},
      {"PWG too wide", pwg(70000, 32, 70000), 0, "Page 1 is 70000 dots wide; at most 65535 are taken."},
      {"PWG lines too long", pwg(576, 32, 600), 0, "Page 1 has 600 bytes per line for 576 dots of 8 bits."},
      {"PWG, only its values arrived", pwg(0, 32, 0), 4 + 580, "Page 1 is 0 dots wide"},
      {"PWG, not all its values arrived", pwg(0, 32, 0), 4 + 300, "the first page's raster header could not be read"},
      {"Apple width 0", urf(0, 32), 0, "Page 1 is 0 dots wide"},
      {"Apple height 0", urf(576, 0), 0, "Page 1 has no rows."},
      {"neither", std::vector<unsigned char>(2000, 'x'), 0, "the first page's raster header could not be read"},
  };
  for (const Case& c : cases) {
    const size_t size = c.cut ? c.cut : c.stream.size();
    const std::string reason = unreadableRasterReason(c.stream.data(), size, printerModels().front());
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}
