/*
 * Remembers from one job to the next that a queue's printer was found silent. The mark is an empty
 * file named after the queue, and its existence is all that counts. Without a queue name the path
 * is empty, so nothing is marked or found.
 */
#include "filter/silent_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

std::string silentPrinterMarkPath() {
  // NOLINTBEGIN(concurrency-mt-unsafe): no thread of the filter changes the environment.
  const char* printer = std::getenv("PRINTER");
  const char* tmp = std::getenv("TMPDIR");
  // NOLINTEND(concurrency-mt-unsafe)
  if (!printer || !*printer) return "";
  std::string name;
  for (const char* p = printer; *p; ++p) {
    const char c = *p;
    // ASCII ranges keep the result independent of the locale; "Bar/2" becomes "Bar_2".
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    name += plain ? c : '_';
  }
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/rastertovantrel-silent-" + name;
}

bool printerFoundSilentBefore() {
  const std::string path = silentPrinterMarkPath();
  return !path.empty() && access(path.c_str(), F_OK) == 0;
}

void rememberSilentPrinter() {
  const std::string path = silentPrinterMarkPath();
  if (path.empty()) return;
  // An existing mark is simply opened again, and a symbolic link in its place is refused. A
  // failure leaves no new mark and is not reported.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) close(fd);
}

void forgetSilentPrinter() {
  const std::string path = silentPrinterMarkPath();
  if (!path.empty()) unlink(path.c_str());
}
