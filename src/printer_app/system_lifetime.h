// The end of the printer application's PAPPL system. PAPPL 1.3.1 frees the
// system as soon as its main loop ends, while client threads (a web page or
// an IPP request still connected) and the application's own threads may
// still use it. The executable's papplSystemDelete (libpappl calls it
// through its PLT) first stops the application's threads, closes the
// connections still open and waits for their threads, then calls PAPPL's.
#pragma once

#include <pappl/pappl.h>

// PAPPL's papplSystemDelete with the steps above first. Main thread.
extern "C" void papplSystemDelete(pappl_system_t* system);
