#include "printer_app/pappl_replacements.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "printer_app/connection_drain.h"
#include "printer_app/drivers.h"
#include "printer_app/format_gate.h"
#include "printer_app/job_limits.h"
#include "printer_app/job_queue.h"
#include "printer_app/raster_page.h"
#include "printer_app/system_lifetime.h"

// libpappl 1.3.1's internals the application calls.
extern "C" {
void* _papplJobProcess(pappl_job_t* job);
void _papplJobSetState(pappl_job_t* job, ipp_jstate_t state);
}

// A test build of the application names a replacement otherwise, as a
// newer PAPPL names its internal otherwise: the start-up check must then
// refuse to start.
#ifdef RV_RENAMED_CHECK_JOBS
#define RV_CHECK_JOBS_NAME _papplPrinterCheckJobsNoLock
#else
#define RV_CHECK_JOBS_NAME _papplPrinterCheckJobs
#endif

namespace {

std::mutex gCallsMutex;
std::map<std::string, int>& calls() {
  static auto* counts = new std::map<std::string, int>;
  return *counts;
}

void countCall(const char* name) {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  ++calls()[name];
}

template <typename F>
F papplOwn(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// PAPPL starts a pending job from here (job creation, a job's end,
// Release-Job, Resume-Printer, the close of a status query): the job
// queue's dispatcher does it instead. Without a dispatcher (a client
// sub-command, or after the queue stopped) PAPPL's own check runs.
void RV_CHECK_JOBS_NAME(pappl_printer_t* printer) {
  countCall("_papplPrinterCheckJobs");
  if (wakeJobQueue(printer)) return;
  using CheckJobs = void (*)(pappl_printer_t*);
  static const auto pappl = papplOwn<CheckJobs>("_papplPrinterCheckJobs");
  if (pappl) pappl(printer);
}

// Print-Job, Validate-Job and Send-Document: PAPPL's checks, then the
// document-format refusal.
bool _papplJobValidateDocumentAttributes(pappl_client_t* client) {
  countCall("_papplJobValidateDocumentAttributes");
  using Validate = bool (*)(pappl_client_t*);
  static const auto pappl = papplOwn<Validate>("_papplJobValidateDocumentAttributes");
  if (!pappl || !pappl(client)) return false;
  return !refuseDocumentFormat(client);
}

// A PWG or Apple raster job printed while it is received: it waits for its
// turn while still pending, before PAPPL marks it processing and the
// printer busy.
void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client) {
  countCall("_papplJobProcessRaster");
  using ProcessRaster = void (*)(pappl_job_t*, pappl_client_t*);
  static const auto pappl = papplOwn<ProcessRaster>("_papplJobProcessRaster");
  // The first page's header, as it arrives: PAPPL ends the job without a
  // reason when libcups refuses a header.
  char start[kRasterStartBytes];
  const ssize_t peeked = httpPeek(papplClientGetHTTP(client), start, sizeof start);
  if (!waitForStreamedTurn(job)) {
    // The job has ended (canceled, or aborted by the stop): its document is
    // read and dropped, and PAPPL answers the request with the job's state.
    http_t* http = papplClientGetHTTP(client);
    char buffer[8192];
    if (httpGetState(http) == HTTP_STATE_POST_RECV)
      while (httpRead2(http, buffer, sizeof buffer) > 0) {
      }
    return;
  }
  if (pappl) pappl(job, client);
  streamedJobEnded(papplJobGetPrinter(job));
  if (papplJobGetState(job) == IPP_JSTATE_ABORTED && jobMessage(job).empty()) {
    const std::string reason =
        unreadableRasterReason(reinterpret_cast<const unsigned char*>(start),
                               peeked > 0 ? static_cast<size_t>(peeked) : 0, receiptModelOf(papplJobGetPrinter(job)));
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Raster stream start: %d bytes seen.", static_cast<int>(peeked));
    refuseJob(job, InputFault::kFormat, reason);
  }
}

// The end of the system: the application's threads and connections first.
void papplSystemDelete(pappl_system_t* system) {
  countCall("papplSystemDelete");
  using Delete = void (*)(pappl_system_t*);
  static const auto pappl = papplOwn<Delete>("papplSystemDelete");
  if (!system || papplSystemIsRunning(system)) return;  // as PAPPL's: a running system is not deleted
  endAppSystem(system);
  if (pappl) pappl(system);
}

}  // extern "C"

const std::vector<PapplReplacement>& papplReplacements() {
  static const std::vector<PapplReplacement> table = {
      {"_papplPrinterCheckJobs", reinterpret_cast<void*>(&RV_CHECK_JOBS_NAME)},
      {"_papplJobValidateDocumentAttributes", reinterpret_cast<void*>(&_papplJobValidateDocumentAttributes)},
      {"_papplJobProcessRaster", reinterpret_cast<void*>(&_papplJobProcessRaster)},
      {"papplSystemDelete", reinterpret_cast<void*>(&papplSystemDelete)},
  };
  return table;
}

namespace {

// libpappl's load address and dynamic section, found from one of its
// public functions.
struct LibraryFind {
  ElfW(Addr) base = 0;
  const ElfW(Dyn) * dynamic = nullptr;
};

bool findLibpappl(LibraryFind& found) {
  Dl_info info{};
  void* anchor = dlsym(RTLD_DEFAULT, "papplSystemCreate");
  if (!anchor || !dladdr(anchor, &info)) return false;
  found.base = reinterpret_cast<ElfW(Addr)>(info.dli_fbase);
  dl_iterate_phdr(
      [](dl_phdr_info* phdr, size_t, void* data) {
        auto* f = static_cast<LibraryFind*>(data);
        for (int i = 0; i < phdr->dlpi_phnum; ++i) {
          const ElfW(Phdr)& p = phdr->dlpi_phdr[i];
          if (p.p_type == PT_LOAD && p.p_offset == 0 && phdr->dlpi_addr + p.p_vaddr == f->base) {
            for (int j = 0; j < phdr->dlpi_phnum; ++j)
              if (phdr->dlpi_phdr[j].p_type == PT_DYNAMIC)
                // NOLINTNEXTLINE(performance-no-int-to-ptr): ELF addresses are integers
                f->dynamic = reinterpret_cast<const ElfW(Dyn)*>(phdr->dlpi_addr + phdr->dlpi_phdr[j].p_vaddr);
            f->base = phdr->dlpi_addr;
            return 1;
          }
        }
        return 0;
      },
      &found);
  return found.dynamic != nullptr;
}

}  // namespace

bool libpapplRelocates(const char* symbol) {
  LibraryFind lib;
  if (!findLibpappl(lib)) return false;
  ElfW(Addr) jmprel = 0, pltrelsz = 0, rela = 0, relasz = 0, symtab = 0, strtab = 0;
  for (const ElfW(Dyn)* d = lib.dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_JMPREL: jmprel = d->d_un.d_ptr; break;
      case DT_PLTRELSZ: pltrelsz = d->d_un.d_val; break;
      case DT_RELA: rela = d->d_un.d_ptr; break;
      case DT_RELASZ: relasz = d->d_un.d_val; break;
      case DT_SYMTAB: symtab = d->d_un.d_ptr; break;
      case DT_STRTAB: strtab = d->d_un.d_ptr; break;
      default: break;
    }
  }
  // The dynamic linker may or may not have relocated these addresses in
  // place: an address below the load address is still an offset.
  auto absolute = [&lib](ElfW(Addr) address) { return address && address < lib.base ? address + lib.base : address; };
  jmprel = absolute(jmprel);
  rela = absolute(rela);
  symtab = absolute(symtab);
  strtab = absolute(strtab);
  if (!symtab || !strtab) return false;
  // ELF tables are given as integer addresses.
  const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(symtab);  // NOLINT(performance-no-int-to-ptr)
  const char* strings = reinterpret_cast<const char*>(strtab);       // NOLINT(performance-no-int-to-ptr)
  auto names = [&](ElfW(Addr) table, ElfW(Addr) size) {
    if (!table) return false;
    const auto* entries = reinterpret_cast<const ElfW(Rela)*>(table);  // NOLINT(performance-no-int-to-ptr)
    for (size_t i = 0; i < size / sizeof(ElfW(Rela)); ++i) {
      const size_t index = ELF64_R_SYM(entries[i].r_info);
      if (index && ELF64_R_TYPE(entries[i].r_info) != 0 && !std::strcmp(strings + symbols[index].st_name, symbol))
        return true;
    }
    return false;
  };
  return names(jmprel, pltrelsz) || names(rela, relasz);
}

std::string papplReplacementProblem(const std::vector<PapplReplacement>& replacements) {
  const std::string why =
      " PAPPL 1.3.1 as Debian 12 builds it is needed: without it jobs could start twice or "
      "share a printer.";
  for (const PapplReplacement& r : replacements) {
    void* found = dlsym(RTLD_DEFAULT, r.name);
    if (found != r.ours)
      return std::string("libpappl does not reach this program's ") + r.name +
             " (the program does not provide it under that name, or another library does first)." + why;
    if (!dlsym(RTLD_NEXT, r.name))
      return std::string("libpappl has no function ") + r.name + " (it was renamed or removed in this PAPPL)." + why;
    if (!libpapplRelocates(r.name))
      return std::string("libpappl calls its own ") + r.name +
             " directly (it was built with -Bsymbolic-functions or renamed its internal), so this program's is "
             "never reached." +
             why;
  }
  for (const char* internal : {"_papplJobProcess", "_papplJobSetState"})
    if (!dlsym(RTLD_DEFAULT, internal))
      return std::string("libpappl has no function ") + internal + " (it was renamed or removed in this PAPPL)." + why;
  return "";
}

int replacementCalls(const char* name) {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  auto it = calls().find(name);
  return it == calls().end() ? 0 : it->second;
}

void processJobInternally(pappl_job_t* job) { _papplJobProcess(job); }

void abortUnstartedJob(pappl_job_t* job, const char* message) {
  papplJobSetMessage(job, "%s", message);
  // A job not started is moved to the completed ones by a cancel; its
  // state is then made "aborted" (with aborted-by-system), which PAPPL has
  // no public call for.
  papplJobCancel(job);
  _papplJobSetState(job, IPP_JSTATE_ABORTED);
}

std::string unreadableRasterReason(const unsigned char* start, size_t size, const PrinterModel& model) {
  static const std::string kUnread = "Not printed: the first page's raster header could not be read.";
  if (size >= 4 + 580 && (!std::memcmp(start, "RaS2", 4) || !std::memcmp(start, "2SaR", 4))) {
    // A PWG (or CUPS version 2) header: strings, then the 32-bit values
    // from byte 256 to 580 in the stream's byte order (all that is checked;
    // the strings after them may not have arrived yet).
    const bool bigEndian = !std::memcmp(start, "RaS2", 4);
    cups_page_header2_t header{};
    std::memcpy(&header, start + 4, std::min(sizeof header, size - 4));
    auto* words = reinterpret_cast<unsigned char*>(&header);
    for (size_t at = 256; at < 580; at += 4) {
      const unsigned char* in = start + 4 + at;
      const uint32_t value = bigEndian ? (uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | in[3])
                                       : (uint32_t{in[3]} << 24 | uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0]);
      std::memcpy(words + at, &value, 4);
    }
    const PageLayout layout = pageLayoutFor(header, 1, inputLimitsFor(model, 0, 0));
    if (layout.fault != InputFault::kNone) return layout.error;
    if (header.cupsBytesPerLine != (static_cast<uint64_t>(header.cupsWidth) * header.cupsBitsPerPixel + 7) / 8)
      return "Page 1 has " + std::to_string(header.cupsBytesPerLine) + " bytes per line for " +
             std::to_string(header.cupsWidth) + " dots of " + std::to_string(header.cupsBitsPerPixel) + " bits.";
    return kUnread;
  }
  if (size >= 12 + 32 && !std::memcmp(start, "UNIRAST", 8)) {
    // Apple raster: the page header after the file header; width and height
    // big-endian at bytes 12 and 16 of it.
    const unsigned char* page = start + 12;
    const uint32_t width = uint32_t{page[12]} << 24 | uint32_t{page[13]} << 16 | uint32_t{page[14]} << 8 | page[15];
    const uint32_t height = uint32_t{page[16]} << 24 | uint32_t{page[17]} << 16 | uint32_t{page[18]} << 8 | page[19];
    if (!width || width > kMaxPictureWidth)
      return "Page 1 is " + std::to_string(width) + " dots wide; at most " + std::to_string(kMaxPictureWidth) +
             " are taken.";
    if (!height) return "Page 1 has no rows.";
    return kUnread;
  }
  return kUnread;
}

namespace {

// The value of ` NAME="..."` in a state file line, and where it stands.
bool findValue(const std::string& line, const std::string& name, size_t& start, size_t& end) {
  const std::string key = " " + name + "=\"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return false;
  start = at + key.size();
  end = line.find('"', start);
  return end != std::string::npos;
}

}  // namespace

int networkDeviceSocket(pappl_device_t* device, const char* deviceUri) {
  if (!device || !deviceUri) return -1;
  // The schemes whose device data is PAPPL 1.3.1's _pappl_socket_t, whose
  // first member is `int fd` (pappl/device-network.c).
  static const char* const kSocketSchemes[] = {"socket:", "dnssd:", "snmp:"};
  bool network = false;
  for (const char* scheme : kSocketSchemes)
    if (std::strncmp(deviceUri, scheme, std::strlen(scheme)) == 0) network = true;
  const void* data = network ? papplDeviceGetData(device) : nullptr;
  // A file device keeps its descriptor itself as its data, not a pointer: a
  // device URI changed since the device was opened must not make it read.
  if (reinterpret_cast<uintptr_t>(data) < 65536) return -1;
  int fd = -1;
  std::memcpy(&fd, data, sizeof fd);
  return isStreamSocket(fd) ? fd : -1;
}

std::string jobMessage(pappl_job_t* job) {
  if (!job) return {};
  // PAPPL 1.3.1's job starts with its reader/writer lock (pappl/job-private.h).
  auto* lock = reinterpret_cast<pthread_rwlock_t*>(job);
  pthread_rwlock_rdlock(lock);
  const char* message = papplJobGetMessage(job);
  std::string copy = message ? message : "";
  pthread_rwlock_unlock(lock);
  return copy;
}

std::vector<int> requeueInterruptedJobs(const std::string& path) {
  std::vector<int> ids;
  std::ifstream in(path);
  if (!in) return ids;
  std::ostringstream out;
  std::string line;
  bool changed = false;
  // PAPPL 1.3.1 writes one line per job: Job id="N" ... state="S"
  // state_reasons="R" ... (values quoted, '"' and '\' escaped).
  while (std::getline(in, line)) {
    size_t start = 0, end = 0;
    if (line.rfind("Job ", 0) == 0 && findValue(line, "state", start, end) &&
        line.compare(start, end - start, std::to_string(IPP_JSTATE_PROCESSING)) == 0) {
      line.replace(start, end - start, std::to_string(IPP_JSTATE_PENDING));
      if (findValue(line, "state_reasons", start, end)) {
        const unsigned long reasons = std::strtoul(line.substr(start, end - start).c_str(), nullptr, 10);
        line.replace(start, end - start,
                     std::to_string(reasons & ~static_cast<unsigned long>(PAPPL_JREASON_JOB_PRINTING)));
      }
      if (findValue(line, "id", start, end))
        ids.push_back(static_cast<int>(std::strtol(line.substr(start, end - start).c_str(), nullptr, 10)));
      changed = true;
    }
    out << line << '\n';
  }
  in.close();
  if (!changed) return ids;
  const std::string temporary = path + ".requeue";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
      std::remove(temporary.c_str());
      ids.clear();
      return ids;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str())) {
    std::remove(temporary.c_str());
    ids.clear();
  }
  return ids;
}
