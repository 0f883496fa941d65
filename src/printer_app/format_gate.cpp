#include "printer_app/format_gate.h"

#include <dlfcn.h>

#include "printer_app/submit_check.h"

const char* requestDocumentFormat(ipp_t* request) {
  ipp_attribute_t* attr = ippFindAttribute(request, "document-format-detected", IPP_TAG_MIMETYPE);
  if (!attr) attr = ippFindAttribute(request, "document-format", IPP_TAG_MIMETYPE);
  return attr ? ippGetString(attr, 0, nullptr) : nullptr;
}

extern "C" bool _papplJobValidateDocumentAttributes(pappl_client_t* client) {
  using Validate = bool (*)(pappl_client_t*);
  static const Validate pappl = reinterpret_cast<Validate>(dlsym(RTLD_NEXT, "_papplJobValidateDocumentAttributes"));
  if (!pappl || !pappl(client)) return false;
  if (papplClientGetOperation(client) == IPP_OP_CREATE_JOB) return true;
  const char* format = requestDocumentFormat(papplClientGetRequest(client));
  if (!format || formatTaken(format)) return true;
  papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Refused a document of type %s.", format);
  papplClientRespondIPP(client, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED,
                        "Documents of type %s are not printed: send PNG, JPEG, PWG raster or Apple raster.", format);
  return false;
}
