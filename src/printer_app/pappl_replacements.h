// Everything of the printer application that depends on PAPPL 1.3.1's
// internals, in one place. The executable defines four functions that
// libpappl 1.3.1 exports and calls through its procedure linkage table, so
// that libpappl's own calls reach the application's versions:
//   _papplPrinterCheckJobs              -> the job queue's dispatcher (job_queue.h)
//   _papplJobValidateDocumentAttributes -> the document-format refusal (format_gate.h)
//   _papplJobProcessRaster              -> a streamed raster job waits for its turn (job_queue.h)
//   papplSystemDelete                   -> the application's threads end first (system_lifetime.h)
// and it relies on these internals: _papplJobProcess (a job's processing, run
// by the dispatcher's job threads), _papplJobSetState (a job that cannot be
// started ends aborted), the layout of PAPPL's state file (jobs cut off by a
// stop are queued again), the first member of a network device's data
// (its socket, which a job's end waits on until the printer took every
// byte) and the first member of a job (its lock, under which a job's
// message is read). Another PAPPL needs these reviewed: see the README, "PAPPL's
// internals the application relies on".
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "printer/models.h"

// One replaced function: its name and the executable's definition.
struct PapplReplacement {
  const char* name;
  void* ours;
};

// The replacements this executable defines (the table above).
const std::vector<PapplReplacement>& papplReplacements();

// Empty when libpappl reaches every replacement in `replacements` and
// every internal the application calls resolves; else one sentence naming
// the first cause (the executable does not export it, libpappl has no such
// function, or libpappl calls its own directly). Any thread.
std::string papplReplacementProblem(const std::vector<PapplReplacement>& replacements);
inline std::string papplReplacementProblem() { return papplReplacementProblem(papplReplacements()); }

// True when libpappl's dynamic relocations name `symbol`, i.e. libpappl's
// own calls to it go through the dynamic linker. Any thread.
bool libpapplRelocates(const char* symbol);

// How many times libpappl (or anyone) called each replacement. Tests.
int replacementCalls(const char* name);

// PAPPL's processing of a spooled job (start, filter, finish): the job
// thread's body. The job's thread.
void processJobInternally(pappl_job_t* job);

// Ends a job that has not started as aborted, with `message` as its
// message. Any thread but the job's.
void abortUnstartedJob(pappl_job_t* job, const char* message);

// Bytes of a raster stream's start enough for its first page header (PWG:
// 4 + 1796; Apple: 12 + 32).
inline constexpr size_t kRasterStartBytes = 4 + 1796;

// Why a raster stream starting with `start` (`size` bytes; fewer than its
// first header when they had not arrived) cannot be printed on `model` when
// libcups refused its first page header: the application's reason for the
// header's values (e.g. "Page 1 is 0 dots wide; ..."), else a general
// sentence. PAPPL 1.3.1 ends such a job with no reason. Pure.
std::string unreadableRasterReason(const unsigned char* start, size_t size, const PrinterModel& model);

// The socket under a network device of PAPPL 1.3.1 (schemes socket, dnssd
// and snmp: their device data starts with the connection's descriptor),
// when `deviceUri` (the URI the device was opened on) is of such a scheme,
// the data is a pointer and the descriptor a stream socket; else -1 (USB,
// file: nothing to wait on). The device stays PAPPL's
// and the descriptor with it: the caller never closes it. The thread that
// uses the device.
int networkDeviceSocket(pappl_device_t* device, const char* deviceUri);

// A copy of the job's message (job-state-message; empty for none), read
// under the job's lock: PAPPL 1.3.1's papplJobGetMessage hands out the
// string itself, which papplJobSetMessage in another thread frees. Any
// thread that does not hold the job's lock (not inside PAPPL's job
// callbacks that lock it).
std::string jobMessage(pappl_job_t* job);

// Rewrites PAPPL 1.3.1's state file at `path` so that jobs that were
// processing when the server stopped (a crash, a power cut, a stop forced
// while printing) are pending again and print at the next start, in their
// place. Returns their ids (none when the file is missing or has none).
// Main thread, before papplSystemLoadState.
std::vector<int> requeueInterruptedJobs(const std::string& path);
