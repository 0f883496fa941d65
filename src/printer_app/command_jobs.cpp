/*
 * Builds the byte strings of small command jobs and puts them in a printer's queue. Each builder
 * starts with the initialize command and appends its own commands to a plain byte vector, without
 * touching the printer. submitCommandJob then writes such a vector to a spool file and creates a
 * job from it, so the bytes reach the printer only at that job's turn. The identify callback joins
 * both halves: it draws a slip from the printer's name, address and message, and submits it.
 */
#include "printer_app/command_jobs.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "printer/commands.h"
#include "printer_app/drivers.h"
#include "printer_app/picture_job.h"
#include "printer_app/test_page.h"

namespace {

void append(CommandBytes& out, const Command& command) {
  out.insert(out.end(), command.bytes, command.bytes + command.size);
}

void appendFixed(CommandBytes& out, const unsigned char* bytes, size_t size) {
  out.insert(out.end(), bytes, bytes + size);
}

// The lines of the slip, each as large as fits the head (scale 4 down to 1).
int lineScale(const std::string& line, int dots, int largest) {
  // A character takes 6 dots of width per scale step: "IDENTIFY" on a 200-dot head needs 240 dots
  // at scale 5 but 192 at 4, so 4 is returned.
  for (int scale = largest; scale > 1; --scale)
    if (static_cast<int>(line.size()) * 6 * scale <= dots) return scale;
  // Scale 1 is returned without a width test, so splitting a line that is still too long is up to
  // the caller.
  return 1;
}

}  // namespace

CommandBytes drawerJobBytes(int drawer) {
  const Command pulse = drawerPulseCommand(drawer);
  // Returning before the initialize command is appended keeps the result empty for an unknown
  // drawer, rather than a job that does nothing.
  if (pulse.size == 0) return {};
  CommandBytes out;
  appendFixed(out, kCmdInitialize, sizeof kCmdInitialize);
  append(out, pulse);
  return out;
}

CommandBytes feedAndCutJobBytes() {
  CommandBytes out;
  appendFixed(out, kCmdInitialize, sizeof kCmdInitialize);
  append(out, feedCommand(kFeedAndCutRows));
  append(out, paperCutCommand(PaperCut::kFull));
  return out;
}

CommandBytes identifySlipBytes(int dots, const std::string& name, const std::string& uri, const std::string& message) {
  std::vector<std::pair<std::string, int>> lines = {{"IDENTIFY", lineScale("IDENTIFY", dots, 5)},
                                                    {name, lineScale(name, dots, 4)}};
  // A long address goes on as many lines as it takes at the smallest size.
  const size_t perLine = static_cast<size_t>(dots / 6 > 0 ? dots / 6 : 1);
  const int uriScale = lineScale(uri, dots, 2);
  // At least 1, or the loop below would never advance. On 576 dots a 40-character address fits at
  // scale 2 (480 dots); one of 60 drops to scale 1 and gets 96 characters a line.
  const size_t uriPerLine = static_cast<size_t>(dots / (6 * uriScale)) > 0 ? dots / (6 * uriScale) : 1;
  for (size_t at = 0; at < uri.size(); at += uriPerLine) lines.push_back({uri.substr(at, uriPerLine), uriScale});
  if (!message.empty())
    for (size_t at = 0; at < message.size(); at += perLine) lines.push_back({message.substr(at, perLine), 1});

  RgbPicture picture;
  picture.width = dots;
  int height = 16;
  // Must add up the same steps as the drawing loop below, or the last lines would fall outside the
  // picture.
  for (const auto& [text, scale] : lines) height += 7 * scale + 12;
  picture.height = height + 16;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 3, 255);
  int y = 16;
  for (const auto& [text, scale] : lines) {
    const int width = static_cast<int>(text.size()) * 6 * scale;
    drawText(picture, width < dots ? (dots - width) / 2 : 0, y, scale, text);
    y += 7 * scale + 12;
  }

  // Rounded up to whole bytes: 576 dots give 72, 580 give 73.
  const int rowBytes = (dots + 7) / 8;
  CommandBytes out;
  appendFixed(out, kCmdInitialize, sizeof kCmdInitialize);
  append(out, rasterHeaderCommand(rowBytes, picture.height));
  for (int row = 0; row < picture.height; ++row)
    for (int byte = 0; byte < rowBytes; ++byte) {
      unsigned char bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = byte * 8 + bit;
        // The leftmost dot is the highest bit: x = 10 sets 0x20 in byte 1. Padding bits past the
        // last dot stay white, and testing x first keeps the index inside the row.
        if (x < dots && picture.pixels[(static_cast<size_t>(row) * dots + x) * 3] < 128) bits |= 0x80 >> bit;
      }
      out.push_back(bits);
    }
  append(out, feedCommand(64));
  append(out, paperCutCommand(PaperCut::kFull));
  return out;
}

int submitCommandJob(pappl_printer_t* printer, const char* user, const char* jobName, const CommandBytes& bytes) {
  char filename[1024];
  const int fd = papplPrinterOpenFile(printer, filename, sizeof filename, nullptr, jobName, "prn", "w");
  if (fd < 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to create the file of job \"%s\": %s", jobName,
                    std::generic_category().message(errno).c_str());
    return 0;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    // A signal may interrupt the write before anything was taken; the same bytes are then tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
  if (written != bytes.size()) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to write the file of job \"%s\".", jobName);
    // A partly written file is removed and never becomes a job, so the printer gets no command cut
    // in half.
    unlink(filename);
    return 0;
  }
  pappl_job_t* job =
      papplJobCreateWithFile(printer, user && *user ? user : "guest", kPrinterFormat, jobName, 0, nullptr, filename);
  if (!job) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to create job \"%s\".", jobName);
    unlink(filename);
    return 0;
  }
  return papplJobGetID(job);
}

std::string printerIppUri(pappl_printer_t* printer) {
  pappl_system_t* system = papplPrinterGetSystem(printer);
  char host[256] = "localhost";
  papplSystemGetHostName(system, host, sizeof host);
  char path[256] = "";
  papplPrinterGetPath(printer, nullptr, path, sizeof path);
  // The web pages' path of a printer is its IPP resource without "/ipp/print".
  return "ipp://" + std::string(host) + ":" + std::to_string(papplSystemGetHostPort(system)) + "/ipp/print" + path;
}

void identifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message) {
  (void)actions;  // every action is the slip: the printer has no light, display or sound
  const CommandBytes slip = identifySlipBytes(receiptModelOf(printer).dots, papplPrinterGetName(printer),
                                              printerIppUri(printer), message ? message : "");
  // An id of 0 needs no message here, since submitCommandJob has already logged the reason.
  if (submitCommandJob(printer, "guest", "Identify", slip))
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify slip queued.");
}
