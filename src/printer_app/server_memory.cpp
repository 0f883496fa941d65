#include "printer_app/server_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

MemoryBudget& serverMemoryBudget() {
  static MemoryBudget budget(kDefaultMemoryBudgetBytes);
  return budget;
}

KeptPagesBudget& serverKeptPagesBudget() {
  static KeptPagesBudget budget(kKeptPagesBudgetBytes, &serverMemoryBudget());
  return budget;
}

bool parseMemoryLimit(const char* text, size_t* bytes) {
  if (!text || !std::isdigit(static_cast<unsigned char>(*text))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text, &end, 10);
  if (errno != 0) return false;
  std::string unit;
  for (const char* p = end; *p; ++p) unit += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  int shift = 0;
  if (unit.empty() || unit == "b")
    shift = 0;
  else if (unit == "k" || unit == "kb" || unit == "kib")
    shift = 10;
  else if (unit == "m" || unit == "mb" || unit == "mib")
    shift = 20;
  else if (unit == "g" || unit == "gb" || unit == "gib")
    shift = 30;
  else
    return false;
  if (number > (~0ULL >> shift)) return false;
  const unsigned long long value = number << shift;
  if (value < (16ULL << 20) || value > static_cast<unsigned long long>(SIZE_MAX)) return false;
  *bytes = static_cast<size_t>(value);
  return true;
}

namespace {
// Freed heap memory is wanted back by the system.
std::atomic<bool> gGiveBackWanted{false};
}  // namespace

void tuneMallocForPages() {
  // A page's buffers of a 200 mm receipt and less (up to 8 MB) come from
  // the heap and stay there when freed, for the next pages: a block mapped
  // afresh for every page costs the system a fault and a cleared page for
  // each 4 kB of it, which made up half of the server's time with many
  // printers. Bigger ones (a long receipt's) are mapped for their page and
  // go back to the system when freed, so that the heap never holds more
  // than the pages in the budget; with huge pages (see
  // restartWithHugePagesForPages) they cost a fault a 2 MB. One arena
  // keeps the memory that different threads freed shared between them.
  // Called once from main, before any other thread exists.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);    // NOLINT(concurrency-mt-unsafe)
  mallopt(M_TRIM_THRESHOLD, 256 << 20);  // NOLINT(concurrency-mt-unsafe)
  mallopt(M_ARENA_MAX, 1);               // NOLINT(concurrency-mt-unsafe)
}

void restartWithHugePagesForPages(char* argv[]) {
  // glibc reads its tunables only as a process starts, and leaves them to
  // whoever set GLIBC_TUNABLES.
  if (std::getenv("GLIBC_TUNABLES")) return;  // NOLINT(concurrency-mt-unsafe)
  if (setenv("GLIBC_TUNABLES", kPageTunables, 1) != 0) return;  // NOLINT(concurrency-mt-unsafe)
  execv("/proc/self/exe", argv);
  unsetenv("GLIBC_TUNABLES");  // NOLINT(concurrency-mt-unsafe)
}

void giveBackFreeMemory() { gGiveBackWanted = true; }

bool giveBackWhenQuiet() {
  if (!gGiveBackWanted || serverMemoryBudget().used() > 0) return false;
  gGiveBackWanted = false;
  malloc_trim(0);
  return true;
}

std::string memorySizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20)) return std::to_string((bytes + (size_t{1} << 20) - 1) >> 20) + " MB";
  return std::to_string((bytes + 1023) >> 10) + " kB";
}
