// The web page "Job messages" (/jobmessages, in the navigation bar): every
// printer's jobs with their state, job-state-message and job-state-reasons,
// so that a refused or aborted job says why (PAPPL's own job lists show
// only the state). Registered on the system by the main thread; served on
// client threads.
#pragma once

#include <string>

#include <pappl/pappl.h>

inline constexpr const char* kJobMessagesPath = "/jobmessages";

// The job-state-reasons keywords of `reasons`, separated by ", "; "none".
std::string jobReasonKeywords(pappl_jreason_t reasons);

// Adds the page and its link to the system.
void addJobMessagesPage(pappl_system_t* system);
