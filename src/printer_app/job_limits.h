// The input limits of a PAPPL job and how a refused document ends it: an
// error in the job's log, its job-state-message and job-state-reasons. Job
// thread.
#pragma once

#include <string>

#include <pappl/pappl.h>

#include "printer_app/input_limits.h"

// The limits for the job's printer and media (options->media; the roll when
// none), pictures capped by the system's largest image.
InputLimits jobInputLimits(pappl_job_t* job, const pappl_pr_options_t* options);

// The job-state-reasons keyword of a fault: document-format-error for
// kFormat and kTruncated, document-unprintable-error for kUnprintable.
pappl_jreason_t jobReasonFor(InputFault fault);

// Logs `message` as an error of the job and makes it the job's message,
// with the fault's reason. The caller then ends the job (returns false).
void refuseJob(pappl_job_t* job, InputFault fault, const std::string& message);
