/*
 * Answers a request whose document has a format the printers do not take, and tells the caller by
 * returning true that the client already has its answer.
 */
#include "printer_app/format_gate.h"

#include "printer_app/submit_check.h"

const char* requestDocumentFormat(ipp_t* request) {
  ipp_attribute_t* attr = ippFindAttribute(request, "document-format-detected", IPP_TAG_MIMETYPE);
  if (!attr) attr = ippFindAttribute(request, "document-format", IPP_TAG_MIMETYPE);
  return attr ? ippGetString(attr, 0, nullptr) : nullptr;
}

bool refuseDocumentFormat(pappl_client_t* client) {
  // Create-Job brings no document; the format is tested when Send-Document follows with the data.
  if (papplClientGetOperation(client) == IPP_OP_CREATE_JOB) return false;
  const char* format = requestDocumentFormat(papplClientGetRequest(client));
  if (!format || formatTaken(format)) return false;
  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refused a document of type %s.", format);
  papplClientRespondIPP(client, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED,
                        "Documents of type %s are not printed: send PNG, JPEG, PWG raster or Apple raster.", format);
  return true;
}
