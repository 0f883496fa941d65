// Sanitizer settings for programs that run PAPPL: what the address and
// thread sanitizers report inside libcups and libpappl 1.3.1 themselves.
// Include it in exactly one file of each such program (it defines the
// sanitizers' default-suppression hooks).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: PAPPL's main loop and libcups keep some allocations
// until exit; leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcups.so\nleak:libpappl.so\n"; }
#endif

#if defined(__SANITIZE_THREAD__)
// Reports that lie inside PAPPL 1.3.1 itself:
// - it takes its system and printer locks in both orders (printer set-up
//   against IPP requests);
// - a client thread stores a new job's file name (_papplJobSubmitFile)
//   without the job's lock while the main loop saves the state and reads it;
// - papplSystemDelete closes the log that its detached client threads,
//   already ended, last used: nothing joins them for the tool to see.
extern "C" const char* __tsan_default_suppressions() {
  return "deadlock:libpappl.so\n"
         "race:_papplJobSubmitFile\n"
         "race:papplSystemDelete\n";
}
#endif
