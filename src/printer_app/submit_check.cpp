/*
 * Looks over a command line before anything is sent and stops a submission whose file has a format
 * the printers do not take. checkSubmittedFiles walks the arguments once for the sub-command, the
 * files and a document-format option; unless that option named a format, it types each file with
 * documentFormatOf, and then asks formatTaken. A file whose type stays unknown passes.
 */
#include "printer_app/submit_check.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <cups/cups.h>

#include "printer_app/app_system.h"
#include "printer_app/drivers.h"

namespace {

// Options of PAPPL's command line that take a value.
bool takesValue(char option) { return std::strchr("dhjmnotuv", option) != nullptr; }

const char* const kSubcommands[] = {"add",      "autoadd", "cancel",   "default", "delete",
                                    "devices",  "drivers", "jobs",     "modify",  "options",
                                    "printers", "server",  "shutdown", "status",  "submit"};

bool isSubcommand(const char* word) {
  for (const char* s : kSubcommands)
    if (!std::strcmp(s, word)) return true;
  return false;
}

}  // namespace

std::string documentFormatOf(const unsigned char* h, size_t size) {
  // Each size test stands before its compare, so a short or empty header gives "" and bytes beyond
  // `size` are not read.
  if (size >= 4 && !std::memcmp(h, "%PDF", 4)) return "application/pdf";
  if (size >= 2 && !std::memcmp(h, "%!", 2)) return "application/postscript";
  if (size >= 4 && !std::memcmp(h, "\377\330\377", 3) && h[3] >= 0xe0 && h[3] <= 0xef) return "image/jpeg";
  if (size >= 4 && !std::memcmp(h, "\211PNG", 4)) return "image/png";
  if (size >= 8 && !std::memcmp(h, "RaS2PwgR", 8)) return "image/pwg-raster";
  // Eight bytes take in the NUL that follows the seven letters.
  if (size >= 8 && !std::memcmp(h, "UNIRAST", 8)) return "image/urf";
  return "";
}

bool formatTaken(const std::string& format) {
  for (const char* f :
       {"image/png", "image/jpeg", "image/pwg-raster", "image/urf", "application/octet-stream", kPrinterFormat})
    if (format == f) return true;
  return false;
}

int checkSubmittedFiles(int argc, char* argv[]) {
  const char* subcommand = nullptr;
  std::vector<const char*> files;
  std::string format;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!std::strcmp(arg, "--")) {
      if (i + 1 < argc) files.push_back(argv[++i]);
    } else if (arg[0] == '-' && arg[1] == '-') {
      return -1;  // --help, --version, or PAPPL's own error
    } else if (arg[0] == '-' && arg[1]) {
      // The value is stepped over; otherwise the name in `-d name` would be taken for a file.
      if (takesValue(arg[1]) && i + 1 < argc) {
        ++i;
        if (arg[1] == 'o') {
          cups_option_t* options = nullptr;
          const int count = cupsParseOptions(argv[i], 0, &options);
          // Copied into `format` before the options are freed. A later -o that names a format
          // replaces an earlier one.
          if (const char* f = cupsGetOption("document-format", count, options)) format = f;
          cupsFreeOptions(count, options);
        }
      }
    } else if (!subcommand && isSubcommand(arg)) {
      // Only the first such word is the sub-command: in `submit status` the second word is a file.
      subcommand = arg;
    } else if (std::strcmp(arg, "-") != 0) {
      files.push_back(arg);
    }
  }
  if (subcommand && std::strcmp(subcommand, "submit") != 0) return -1;
  for (const char* file : files) {
    std::string type = format;
    if (type.empty()) {
      FILE* f = std::fopen(file, "rb");
      if (!f) continue;
      unsigned char header[16] = {};
      const size_t n = std::fread(header, 1, sizeof header, f);
      std::fclose(f);
      type = documentFormatOf(header, n);
    }
    if (!type.empty() && !formatTaken(type)) {
      std::fprintf(stderr,
                   "%s: Unable to print '%s': it is %s; the printer takes PNG, JPEG, PWG raster and Apple raster "
                   "documents.\n",
                   kAppName, file, type.c_str());
      return 1;
    }
  }
  return -1;
}
