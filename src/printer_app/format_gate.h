// The document-format check on Print-Job, Validate-Job and Send-Document.
// PAPPL 1.3.1 checks a request's document-format against a
// document-format-supported attribute that its printers never hold, so a
// PDF or PostScript document would be taken and the job aborted later.
// After PAPPL's own checks (its document check is replaced for this: see
// pappl_replacements.h), a document of a format the printers do not take is
// refused with client-error-document-format-not-supported, before any job
// is created (Print-Job) or any data is kept (Send-Document). Client
// threads.
#pragma once

#include <pappl/pappl.h>

// The format a request's document has for printing: the type PAPPL found
// from its first bytes (document-format-detected), else the document-format
// the client named; null when it names none.
const char* requestDocumentFormat(ipp_t* request);

// Refuses the request's document when the printers do not take its format:
// answers the client with client-error-document-format-not-supported and
// returns true. False (nothing answered) for Create-Job, a request without
// a format, or a format taken. Client thread, after PAPPL's own checks.
bool refuseDocumentFormat(pappl_client_t* client);
