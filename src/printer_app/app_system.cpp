#include "printer_app/app_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/log.h"
#include "printer_app/drivers.h"
#include "printer_app/image_job.h"
#include "printer_app/job_messages_page.h"
#include "printer_app/printer_status.h"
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
    if (word == "none") options = PAPPL_SOPTIONS_NONE;
    else if (word == "dnssd-host") options |= PAPPL_SOPTIONS_DNSSD_HOST;
    else if (word == "no-multi-queue") options &= ~PAPPL_SOPTIONS_MULTI_QUEUE;
    else if (word == "raw-socket") options |= PAPPL_SOPTIONS_RAW_SOCKET;
    else if (word == "usb-printer") options |= PAPPL_SOPTIONS_USB_PRINTER;
    else if (word == "no-web-interface") options &= ~PAPPL_SOPTIONS_WEB_INTERFACE;
    else if (word == "web-log") options |= PAPPL_SOPTIONS_WEB_LOG;
    else if (word == "web-network") options |= PAPPL_SOPTIONS_WEB_NETWORK;
    else if (word == "web-remote") options |= PAPPL_SOPTIONS_WEB_REMOTE;
    else if (word == "web-security") options |= PAPPL_SOPTIONS_WEB_SECURITY;
    else if (word == "no-tls") options |= PAPPL_SOPTIONS_NO_TLS;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return options;
}

std::string defaultSpoolDirectory() {
  if (const char* snap = std::getenv("SNAP_COMMON")) return std::string(snap) + "/" + kAppName + ".d";
  if (getuid() == 0) {
    mkdir("/var/spool", 0755);
    return std::string("/var/spool/") + kAppName;
  }
  if (const char* home = std::getenv("HOME")) {
    const std::string config = std::string(home) + "/.config";
    mkdir(config.c_str(), 0700);
    return config + "/" + kAppName + ".d";
  }
  return std::string(papplGetTempDir()) + "/" + kAppName + std::to_string(getuid()) + ".d";
}

// The image library's DEBUG and trace lines go to the system's log.
void logToSystem(void* context, const char* line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) papplLog(static_cast<pappl_system_t*>(context), PAPPL_LOGLEVEL_DEBUG, "%s", text.c_str());
}

}  // namespace

pappl_system_t* createAppSystem(int count, cups_option_t* options, void* data) {
  (void)data;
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
  pappl_system_t* system = papplSystemCreate(
      serverOptionsFrom(cupsGetOption("server-options", count, options)), kAppName, port, "_print,_universal",
      spoolDirectory.c_str(), cupsGetOption("log-file", count, options),
      logLevelFrom(cupsGetOption("log-level", count, options)), cupsGetOption("auth-service", count, options),
      false);
  if (!system) return nullptr;
  if (const char* group = cupsGetOption("admin-group", count, options)) papplSystemSetAdminGroup(system, group);
  if (const char* host = cupsGetOption("server-hostname", count, options)) papplSystemSetHostName(system, host);
  if (!cupsGetOption("private-server", count, options))
    papplSystemAddListeners(system, cupsGetOption("listen-hostname", count, options));
  setUpAppSystem(system);
  return system;
}

void setUpAppSystem(pappl_system_t* system) {
  papplSystemSetFooterHTML(system, kFooterHtml);
  papplSystemAddMIMEFilter(system, "image/png", kPrinterFormat, printPngJob, nullptr);
  papplSystemAddMIMEFilter(system, "image/jpeg", kPrinterFormat, printJpegJob, nullptr);
  papplSystemAddStringsData(system, "/en.strings", "en", vendorOptionStrings());
  addJobMessagesPage(system);
  setLogHook(logToSystem, system);
  startIdleStatusQueries(system);
}
