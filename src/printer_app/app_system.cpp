#include "printer_app/app_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "diag/log.h"
#include "printer_app/drivers.h"
#include "printer_app/home_pages.h"
#include "printer_app/job_messages_page.h"
#include "printer_app/job_queue.h"
#include "printer_app/pappl_replacements.h"
#include "printer_app/paper_page.h"
#include "printer_app/paper_roll.h"
#include "printer_app/picture_job.h"
#include "printer_app/printer_icon.h"
#include "printer_app/printer_status.h"
#include "printer_app/raster_job.h"
#include "printer_app/server_memory.h"
#include "printer_app/settings_pages.h"
#include "printer_app/vendor_options.h"

namespace {

pappl_loglevel_t logLevelFrom(const char* value) {
  if (!value) return PAPPL_LOGLEVEL_WARN;
  if (!std::strcmp(value, "fatal")) return PAPPL_LOGLEVEL_FATAL;
  if (!std::strcmp(value, "error")) return PAPPL_LOGLEVEL_ERROR;
  if (!std::strcmp(value, "info")) return PAPPL_LOGLEVEL_INFO;
  if (!std::strcmp(value, "debug")) return PAPPL_LOGLEVEL_DEBUG;
  return PAPPL_LOGLEVEL_WARN;
}

pappl_soptions_t serverOptionsFrom(const char* value) {
  pappl_soptions_t options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
  std::string list = value ? value : "";
  size_t start = 0;
  while (start <= list.size() && !list.empty()) {
    const size_t end = list.find(',', start);
    const std::string word = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (word == "none")
      options = PAPPL_SOPTIONS_NONE;
    else if (word == "dnssd-host")
      options |= PAPPL_SOPTIONS_DNSSD_HOST;
    else if (word == "no-multi-queue")
      options &= ~PAPPL_SOPTIONS_MULTI_QUEUE;
    else if (word == "raw-socket")
      options |= PAPPL_SOPTIONS_RAW_SOCKET;
    else if (word == "usb-printer")
      options |= PAPPL_SOPTIONS_USB_PRINTER;
    else if (word == "no-web-interface")
      options &= ~PAPPL_SOPTIONS_WEB_INTERFACE;
    else if (word == "web-log")
      options |= PAPPL_SOPTIONS_WEB_LOG;
    else if (word == "web-network")
      options |= PAPPL_SOPTIONS_WEB_NETWORK;
    else if (word == "web-remote")
      options |= PAPPL_SOPTIONS_WEB_REMOTE;
    else if (word == "web-security")
      options |= PAPPL_SOPTIONS_WEB_SECURITY;
    else if (word == "no-tls")
      options |= PAPPL_SOPTIONS_NO_TLS;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return options;
}

std::string defaultSpoolDirectory() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the application changes the environment.
  if (const char* snap = std::getenv("SNAP_COMMON")) return std::string(snap) + "/" + kAppName + ".d";
  if (getuid() == 0) {
    mkdir("/var/spool", 0755);
    return std::string("/var/spool/") + kAppName;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the application changes the environment.
  if (const char* home = std::getenv("HOME")) {
    const std::string config = std::string(home) + "/.config";
    mkdir(config.c_str(), 0700);
    return config + "/" + kAppName + ".d";
  }
  return std::string(papplGetTempDir()) + "/" + kAppName + std::to_string(getuid()) + ".d";
}

bool gServing = false;

// The state file, where papplMainloop would put it: $SNAP_COMMON, then
// /var/lib for root, then $XDG_CONFIG_HOME, ~/.config, the temporary folder.
std::string statePath() {
  const std::string file = std::string(kAppName) + ".state";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the application changes the environment.
  if (const char* snap = std::getenv("SNAP_COMMON")) {
    if (!access(snap, X_OK)) return std::string(snap) + "/" + file;
  } else if (getuid() == 0) {
    if (!access("/var/lib", X_OK) || (errno == ENOENT && !mkdir("/var/lib", 0777))) return "/var/lib/" + file;
  } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {  // NOLINT(concurrency-mt-unsafe): as above
    if (!access(xdg, X_OK)) return std::string(xdg) + "/" + file;
  } else if (const char* home = std::getenv("HOME")) {  // NOLINT(concurrency-mt-unsafe): as above
    const std::string config = std::string(home) + "/.config";
    if (!access(config.c_str(), X_OK) || (errno == ENOENT && !mkdir(config.c_str(), 0777))) return config + "/" + file;
  }
  return std::string(papplGetTempDir()) + "/" + kAppName + std::to_string(getuid()) + ".state";
}

// Holds a lock on STATE.lock for the life of the process: false when
// another server holds it.
bool lockStateFile(const std::string& state) {
  const std::string path = state + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "%s: Unable to open \"%s\": %s\n", kAppName, path.c_str(),
                 std::generic_category().message(errno).c_str());
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB)) {
    if (errno == EWOULDBLOCK)
      std::fprintf(stderr, "%s: Another server is already running with the state file \"%s\".\n", kAppName,
                   state.c_str());
    else
      std::fprintf(stderr, "%s: Unable to lock \"%s\": %s\n", kAppName, path.c_str(),
                   std::generic_category().message(errno).c_str());
    close(fd);
    return false;
  }
  return true;  // the descriptor stays open (and locked) until the process ends
}

// The state file, once the server has chosen it.
std::string gStatePath;
// One save at a time, and none after the process decided to end.
std::mutex gSaveMutex;

// Writes the state beside the file and renames it over the file, so that a
// crash or power cut during a save leaves the previous state whole.
bool saveStateNoLock(pappl_system_t* system) {
  const std::string temporary = gStatePath + ".new";
  if (!papplSystemSaveState(system, temporary.c_str())) return false;
  if (std::rename(temporary.c_str(), gStatePath.c_str())) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to replace \"%s\": %s", gStatePath.c_str(),
             std::generic_category().message(errno).c_str());
    return false;
  }
  return true;
}

void saveStateNow(pappl_system_t* system) {
  std::lock_guard<std::mutex> lock(gSaveMutex);
  saveStateNoLock(system);
}

// PAPPL's save callback (its loop calls it after a change, e.g. a job
// created or ended): the job queue's saver makes the save, so that PAPPL's
// loop goes on accepting clients meanwhile.
bool saveStateSoon(pappl_system_t* system, void* data) {
  (void)data;
  if (!requestStateSave()) saveStateNow(system);
  return true;
}

// PAPPL's loop sees a shutdown only when it wakes (up to 30 s later): this
// wakes it every second.
bool wakeMainLoop(pappl_system_t* system, void* data) {
  (void)system;
  (void)data;
  return true;
}

// The server was asked to stop while jobs wait (for an absent printer, or
// their turn): PAPPL 1.3.1's loop would wait 60 s for them and then abort
// them. The state is saved with them, in their order, and the process ends;
// the next start prints them.
[[noreturn]] void stopKeepingJobs(pappl_system_t* system, int waitingJobs) {
  gSaveMutex.lock();  // held until the end: no save after this one
  saveStateNoLock(system);
  papplLog(system, PAPPL_LOGLEVEL_INFO, "Shutting down system; %d job%s kept for the next start.", waitingJobs,
           waitingJobs == 1 ? "" : "s");
  std::fflush(nullptr);
  _exit(0);
}

// The image library's DEBUG and trace lines go to the system's log.
void logToSystem(void* context, const char* line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) papplLog(static_cast<pappl_system_t*>(context), PAPPL_LOGLEVEL_DEBUG, "%s", text.c_str());
}

// PAPPL printer-creation callback (also for printers loaded from the
// state): the application's pages of the printer, added before PAPPL adds
// its own at the same paths, which then stay unused.
void addPrinterPages(pappl_printer_t* printer, void* data) {
  addPrinterHomePage(printer);
  addSettingsPages(printer);
  addPaperPage(printer, data);
}

}  // namespace

const char* authServiceFor(const char* named, const char* listenHost, bool privateServer) {
  if (named) return std::strcmp(named, "none") ? named : nullptr;
  if (privateServer) return nullptr;
  const std::string host = listenHost ? listenHost : "";
  const bool loopback = host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0 ||
                        (!host.empty() && host[0] == '/');
  return loopback ? nullptr : kAppName;
}

std::string mainloopSubcommand(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!std::strcmp(arg, "--")) return i + 1 < argc ? argv[i + 1] : "";
    if (arg[0] == '-') {
      // Options followed by a value: -d -h -j -m -n -o -t -u -v.
      if (arg[1] != '-' && std::strchr("dhjmnotuv", arg[std::strlen(arg) - 1]) && arg[1]) ++i;
      continue;
    }
    return arg;
  }
  return "";
}

void setServing(bool serving) { gServing = serving; }

bool waitForServerToStop(int seconds) {
  const std::string path = statePath() + ".lock";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // no server ever ran here, or its lock is not ours to read
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool stopped = false;
  while (!(stopped = flock(fd, LOCK_SH | LOCK_NB) == 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  close(fd);
  return stopped;
}

pappl_system_t* createAppSystem(int count, cups_option_t* options, void* data) {
  (void)data;
  const std::string state = statePath();
  if (gServing && !lockStateFile(state)) return nullptr;
  const char* spool = cupsGetOption("spool-directory", count, options);
  const std::string spoolDirectory = spool ? spool : defaultSpoolDirectory();
  const char* portText = cupsGetOption("server-port", count, options);
  int port = 0;
  if (portText) {
    char* end = nullptr;
    const long value = std::strtol(portText, &end, 10);
    if (end == portText || *end || value < 0 || value > 65535) {
      std::fprintf(stderr, "%s: Bad 'server-port' value \"%s\".\n", kAppName, portText);
      return nullptr;
    }
    port = static_cast<int>(value);
  }
  if (const char* limitText = cupsGetOption("memory-limit", count, options)) {
    size_t limit = 0;
    if (!parseMemoryLimit(limitText, &limit)) {
      std::fprintf(stderr, "%s: Bad 'memory-limit' value \"%s\" (bytes, or with K, M or G; at least 16M).\n", kAppName,
                   limitText);
      return nullptr;
    }
    serverMemoryBudget().setLimit(limit);
  }
  pappl_system_t* system = papplSystemCreate(
      serverOptionsFrom(cupsGetOption("server-options", count, options)), kAppName, port, "_print,_universal",
      spoolDirectory.c_str(), cupsGetOption("log-file", count, options),
      logLevelFrom(cupsGetOption("log-level", count, options)),
      authServiceFor(cupsGetOption("auth-service", count, options), cupsGetOption("listen-hostname", count, options),
                     cupsGetOption("private-server", count, options) != nullptr),
      false);
  if (!system) return nullptr;
  if (const char* group = cupsGetOption("admin-group", count, options)) papplSystemSetAdminGroup(system, group);
  if (const char* host = cupsGetOption("server-hostname", count, options)) papplSystemSetHostName(system, host);
  if (!cupsGetOption("private-server", count, options) &&
      !papplSystemAddListeners(system, cupsGetOption("listen-hostname", count, options)) && gServing) {
    const char* host = cupsGetOption("listen-hostname", count, options);
    std::fprintf(stderr, "%s: Unable to listen on %s port %d (see the log for the reason).\n", kAppName,
                 host ? host : "every address", papplSystemGetHostPort(system));
    papplSystemDelete(system);
    return nullptr;
  }
  setUpAppSystem(system);
  if (gServing) {
    // The state is loaded and saved here rather than by papplMainloop (same
    // file), after the drivers and filters are set up.
    gStatePath = state;
    const size_t slash = gStatePath.rfind('/');
    setPaperFolder(slash == std::string::npos ? "." : gStatePath.substr(0, slash));
    papplSystemSetPrinterDrivers(system, static_cast<int>(receiptDrivers().size()), receiptDrivers().data(),
                                 receiptAutoAdd, addPrinterPages, queuedDriverCallback, nullptr);
    // Jobs cut off by the last stop (a crash, a power cut) print first.
    const std::vector<int> requeued = requeueInterruptedJobs(gStatePath);
    papplSystemLoadState(system, gStatePath.c_str());
    for (int id : requeued)
      papplLog(system, PAPPL_LOGLEVEL_WARN, "Job %d was printing or waiting when the server stopped; it prints again.",
               id);
    papplSystemSetSaveCallback(system, saveStateSoon, nullptr);
  }
  return system;
}

void setUpAppSystem(pappl_system_t* system) {
  // A printer that drops its connection must show as a failed write (and
  // the job then waits for it), not end the server with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  papplSystemSetFooterHTML(system, kFooterHtml);
  // The application's name first in every page's header, leading home:
  // PAPPL orders the header's links by label, and a leading space (which
  // the page does not show) comes before every letter.
  papplSystemAddLink(system, (std::string(" ") + kAppTitle).c_str(), "/", PAPPL_LOPTIONS_NAVIGATION);
  // The receipt printer beside it and as the pages' icon, in place of
  // PAPPL's own (resources added before the system runs replace PAPPL's).
  papplSystemAddResourceData(system, "/navicon.png", "image/png", receiptPrinterIcon(0).data(),
                             receiptPrinterIcon(0).size());
  papplSystemAddResourceData(system, "/favicon.png", "image/png", receiptPrinterIcon(1).data(),
                             receiptPrinterIcon(1).size());
  if (papplSystemGetOptions(system) & PAPPL_SOPTIONS_MULTI_QUEUE) addSystemHomePage(system);
  papplSystemAddMIMEFilter(system, "image/png", kPrinterFormat, printPngJob, nullptr);
  papplSystemAddMIMEFilter(system, "image/jpeg", kPrinterFormat, printJpegJob, nullptr);
  papplSystemAddStringsData(system, "/en.strings", "en", vendorOptionStrings());
  addJobMessagesPage(system);
  // The labels stay in PAPPL's English localization; the resource goes: in
  // PAPPL 1.3.1 a strings resource makes every Get-Printer-Attributes add
  // one more printer-strings-languages-supported to the printer's own
  // attributes (unlocked, and growing without end).
  papplSystemRemoveResource(system, "/en.strings");
  setLogHook(logToSystem, system);
  JobQueueHooks hooks;
  hooks.prepareAhead = makePictureJobPageAhead;
  hooks.forgetAhead = forgetPageMadeAhead;
  if (gServing) {
    hooks.saveState = saveStateNow;
    hooks.stopKeepingJobs = stopKeepingJobs;
  }
  startJobQueue(system, hooks);
  papplSystemAddTimerCallback(system, time(nullptr) + 1, 1, wakeMainLoop, nullptr);
  startIdleStatusQueries(system);
}
