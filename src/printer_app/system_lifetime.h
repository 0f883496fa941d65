// The end of the printer application's PAPPL system. PAPPL 1.3.1 frees the
// system as soon as its main loop ends, while client threads (a web page or
// an IPP request still connected) and the application's own threads may
// still use it. Before PAPPL's papplSystemDelete runs (it is replaced for
// this: see pappl_replacements.h), the application's threads stop and the
// connections still open are closed and their threads waited for.
#pragma once

#include <pappl/pappl.h>

// The steps above, for a system that no longer runs. Main thread.
void endAppSystem(pappl_system_t* system);
