/*
 * Turns a page header into trace lines in a fixed order, one per field or array, after a start
 * line that sets one page apart from the next. Every value passes through one lambda that yields
 * an int, so the same %d serves unsigned and enum fields alike. The header is only read, never
 * changed.
 */
#include "filter/page_header_dump.h"

#include <cstdint>
#include <cstring>

#include "diag/trace_log.h"

void SaveCupsPageHeader2Info(const cups_page_header2_t* header) {
  if (header == nullptr) return;
  const cups_page_header2_t& h = *header;
  // Each field as the signed number its four bytes hold: enum-typed fields
  // may carry any value from the stream, which must not be loaded as the enum.
  auto d = [](const auto& field) {
    // A field of another width stops the build here; the copy below would otherwise read past its
    // end or drop part of it.
    static_assert(sizeof field == sizeof(int32_t));
    int32_t value;
    // Unsigned values above the int32_t range come out negative: 0xFFFFFFFF is logged as -1.
    std::memcpy(&value, &field, sizeof value);
    return static_cast<int>(value);
  };
  TraceLog("SaveCupsPageHeader2Info:StartPage\r\n");
  TraceLog("SaveCupsPageHeader2Info: Duplex = %d\r\n", d(h.Duplex));
  TraceLog("SaveCupsPageHeader2Info: HWResolution = [ %d %d ]\r\n", d(h.HWResolution[0]), d(h.HWResolution[1]));
  // Arrays go in element by element, because the lambda accepts nothing but four-byte fields.
  TraceLog("SaveCupsPageHeader2Info: ImagingBoundingBox = [ %d %d %d %d ]\r\n", d(h.ImagingBoundingBox[0]),
           d(h.ImagingBoundingBox[1]), d(h.ImagingBoundingBox[2]), d(h.ImagingBoundingBox[3]));
  TraceLog("SaveCupsPageHeader2Info: Margins = [ %d %d ]\r\n", d(h.Margins[0]), d(h.Margins[1]));
  TraceLog("SaveCupsPageHeader2Info: ManualFeed = %d\r\n", d(h.ManualFeed));
  TraceLog("SaveCupsPageHeader2Info: MediaPosition = %d\r\n", d(h.MediaPosition));
  TraceLog("SaveCupsPageHeader2Info: NumCopies = %d\r\n", d(h.NumCopies));
  TraceLog("SaveCupsPageHeader2Info: Orientation = %d\r\n", d(h.Orientation));
  TraceLog("SaveCupsPageHeader2Info: PageSize = [ %d %d ]\r\n", d(h.PageSize[0]), d(h.PageSize[1]));
  TraceLog("SaveCupsPageHeader2Info: cupsWidth = %d\r\n", d(h.cupsWidth));
  TraceLog("SaveCupsPageHeader2Info: cupsHeight = %d\r\n", d(h.cupsHeight));
  TraceLog("SaveCupsPageHeader2Info: cupsMediaType = %d\r\n", d(h.cupsMediaType));
  TraceLog("SaveCupsPageHeader2Info: cupsBitsPerColor = %d\r\n", d(h.cupsBitsPerColor));
  TraceLog("SaveCupsPageHeader2Info: cupsBitsPerPixel = %d\r\n", d(h.cupsBitsPerPixel));
  TraceLog("SaveCupsPageHeader2Info: cupsBytesPerLine = %d\r\n", d(h.cupsBytesPerLine));
  TraceLog("SaveCupsPageHeader2Info: cupsColorOrder = %d\r\n", d(h.cupsColorOrder));
  TraceLog("SaveCupsPageHeader2Info: cupsColorSpace = %d\r\n", d(h.cupsColorSpace));
  TraceLog("SaveCupsPageHeader2Info: cupsCompression = %d\r\n", d(h.cupsCompression));
}
