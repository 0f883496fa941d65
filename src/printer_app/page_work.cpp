/*
 * Turns a page picture of three bytes per dot into packed one-bit rows, and those into printer
 * commands. The caller sizes a picture with resizePagePicture, fills it through pagePictureRow and
 * hands it to preparePage, which alters the pixels in place and leaves its result in a PackedPage.
 * sendPageCopy only reads that page, so it can run once per copy. The bytes of jobStartBytes and
 * jobEndBytes go around the copies.
 */
#include "printer_app/page_work.h"

#include <algorithm>
#include <cstring>

#include "engine/receipt_options.h"
#include "filter/mono_page.h"
#include "image/bitmap_pack.h"
#include "image/error_diffusion.h"
#include "image/offset.h"
#include "image/ordered_dither.h"
#include "image/otsu.h"
#include "image/packed_rows.h"
#include "image/threshold.h"
#include "image/tone.h"
#include "printer/commands.h"
#include "printer/output_buffer.h"
#include "printer/settings.h"

namespace {

// Brightness, contrast and offsets outside -100..100 count as 0, as the
// filter's settings getters have it.
int32_t inPercentRange(int32_t v) { return (v >= -100 && v <= 100) ? v : 0; }

// Blank rows after the picture, as the filter's colour pages have them.
int32_t blankRowsFor(int32_t paperMode) {
  // Only the low byte chooses: 258 (0x102) counts as mode 2 and gives 560 rows.
  const int32_t mode = paperMode & 0xFF;
  if (mode == 3 || mode == 4) return 0;
  if (mode == 2) return 560;
  return 120;
}

// The filter's binarization methods through the cores that take their
// settings as arguments. The gray codes and the dither action are fixed
// tuning values.
bool binarize(int32_t method, const PageSettings& s, int32_t width, int32_t height, int32_t height0,
              const uint8_t* picture, uint8_t* bits, int32_t* size) {
  // Used by the four error diffusion cases alone (7, 8, 9, 11). The threshold setting reaches just
  // methods 0 and 10.
  const double factor = DitherActionFactorOf(GetnDitherAction());
  switch (method) {
    case 0:
      return TrueCollorBitToOnebitWith(s.threshold, width, height, height0, picture, GetGrayAlgorithm(), bits, size);
    case 2:
      return makeDitherBayer8(width, height, height0, picture, GetGrayAlgorithm(), bits, size);
    case 3:
      return makeDitherBayer16(width, height, height0, picture, GetGrayAlgorithm(), bits, size);
    case 7:
      return RunErrorDiffusionWith(kFloydSteinberg7351Method, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 8:
      return RunErrorDiffusionWith(kBurkesMethod, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 9:
      return RunErrorDiffusionWith(kSierraMethod, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 11:
      return RunErrorDiffusionWith(kStuckiMethod, factor, width, height, height0, picture,
                                   GetFloydSteinbergGrayAlgorithm(), bits, size);
    case 10:
      return ThresholdWith(s.threshold, width, height, height0, picture, GetGrayAlgorithm(), bits, size);
  }
  return false;
}

// Must list the same codes as the switch in binarize: a code missing here is refused as unknown,
// one missing there is reported as failed after the picture has been changed.
bool knownMethod(int32_t method) {
  for (int32_t m : {0, 2, 3, 7, 8, 9, 10, 11})
    if (m == method) return true;
  return false;
}

void appendCommand(const Command& command, std::vector<unsigned char>* out) {
  const ByteSpan bytes = command.span();
  out->insert(out->end(), bytes.begin(), bytes.end());
}

}  // namespace

bool resizePagePicture(PagePicture& picture, int32_t width, int32_t height) {
  // Emptied first, so that the failing returns below leave width and height 0, which preparePage
  // refuses.
  picture.width = 0;
  picture.height = 0;
  picture.pixels.clear();
  picture.pixels.shrink_to_fit();
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(WitsStep(width)) > kMaxRasterBytesPerRow) return false;
  // Multiplied in 64 bits, so that a large size meets the limit before it can wrap around.
  const uint64_t bytes = static_cast<uint64_t>(PagePictureStride(width)) * static_cast<uint64_t>(height);
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return false;
  try {
    picture.pixels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t stride = static_cast<size_t>(PagePictureStride(width));
  // Only the 3 * width dot bytes turn white; what is left at the end of a row stays 0 from the
  // assign.
  for (int32_t y = 0; y < height; ++y) std::memset(picture.pixels.data() + y * stride, 255, 3 * static_cast<size_t>(width));
  picture.width = width;
  picture.height = height;
  return true;
}

unsigned char* pagePictureRow(PagePicture& picture, int32_t y) {
  return picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(PagePictureStride(picture.width));
}

bool preparePage(PagePicture& picture, const PageSettings& settings, PackedPage* page, std::string* error) {
  const int32_t width = picture.width, height = picture.height;
  if (width <= 0 || height <= 0) {
    *error = "The page is empty.";
    return false;
  }
  // Checked before the pixels are touched. Later failures return with the picture already
  // adjusted, so a retry needs it filled afresh.
  if (!knownMethod(settings.method)) {
    *error = "Binarization method " + std::to_string(settings.method) + " is unknown.";
    return false;
  }
  unsigned char* pixels = picture.pixels.data();
  f_BrightContrastPS(pixels, width, height, 3 * width, inPercentRange(settings.brightness),
                     inPercentRange(settings.contrast));
  // Offsets count in steps of 24: 2 shifts by 48 dots, while 150 is out of range and shifts by 0.
  f_XYOfffset(pixels, width, height, 3 * width, 24 * inPercentRange(settings.horizontalOffset),
              24 * inPercentRange(settings.verticalOffset));
  TrueCollorRGBToBGR(width, height, pixels);

  const int32_t rowBytes = WitsStep(width);
  const int32_t height0 = blankRowsFor(settings.paperMode);
  // Room for the picture and the blank rows after it: 72 bytes a row, 1000 rows and paper mode 0
  // need 72 * (1000 + 120) = 80640 bytes.
  const uint64_t size = static_cast<uint64_t>(rowBytes) * (static_cast<uint64_t>(height) + height0);
  if (size > static_cast<uint64_t>(INT32_MAX)) {
    *error = "The page is too long to print.";
    return false;
  }
  std::vector<unsigned char>& bits = page->bits;
  try {
    bits.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    *error = "Unable to allocate " + std::to_string(size) + " bytes for the packed picture.";
    return false;
  }
  int32_t packedSize = static_cast<int32_t>(size);
  if (!binarize(settings.method, settings, width, height, height0, pixels, bits.data(), &packedSize) ||
      packedSize <= 0) {
    *error = "Binarization by method " + std::to_string(settings.method) + " failed.";
    return false;
  }
  // The flip is done with inversion off; with inversion on the bits stay as the binarizer wrote
  // them. It comes before trimBlankRows, which so sees the final bits.
  if (settings.inversion == 0) DoTurnOver(bits.data(), packedSize);

  const int32_t rows = packedSize / rowBytes;
  // Of 1120 rows for a height of 1000, 1000 are picture and 120 blank tail. The minimum keeps the
  // tail from going negative when fewer rows came back.
  const int32_t pictureRows = std::min(height, rows);
  const TrimmedRows trimmed =
      trimBlankRows({bits.data(), rowBytes, pictureRows, rows - pictureRows}, settings.trimBlank);
  page->rowBytes = rowBytes;
  // An index, unlike a pointer, stays right when the PackedPage is copied. Data starting 1440
  // bytes in, at 72 bytes a row, gives row 20.
  page->firstRow = static_cast<int32_t>((trimmed.data - bits.data()) / rowBytes);
  page->rows = trimmed.rows;
  page->blankFeedUnits = trimmed.blankTailRows;
  return true;
}

// The values go in by position, so their order must follow PrintOptions. The blank feed depends on
// the page, so sendPageCopy adds it.
PrintOptions printOptionsFor(const PageSettings& settings) {
  return PrintOptions{settings.density,   GetAlignment(),
                      settings.paperMode, settings.openingFeed,
                      settings.afterFeed, cutAfterEachPage(settings.cutMode)};
}

EncodeResult sendPageCopy(PrinterSink& sink, EncoderEvents& events, const PackedPage& page,
                          const PageSettings& settings) {
  CommandBuffer commands(64);
  EncoderContext context{sink, events, commands};
  // Leads into page.bits, so the page must not change during the call.
  const PackedPicture picture{page.bits.data() + static_cast<size_t>(page.firstRow) * page.rowBytes, page.rowBytes,
                              page.rows};
  PrintOptions options = printOptionsFor(settings);
  options.blankFeedUnits = page.blankFeedUnits;
  return encodeColourCopy(context, picture, options);
}

std::vector<unsigned char> jobStartBytes(const PageSettings& settings) {
  std::vector<unsigned char> out;
  appendCommand(drawerPulseCommand(drawerAtJobStart(settings.cashDrawer)), &out);
  return out;
}

// The order of the appends is the order of the bytes: the cut, then the drawer pulse.
std::vector<unsigned char> jobEndBytes(const PageSettings& settings) {
  std::vector<unsigned char> out;
  appendCommand(paperCutCommand(cutAfterJob(settings.cutMode)), &out);
  appendCommand(drawerPulseCommand(drawerAtJobEnd(settings.cashDrawer)), &out);
  return out;
}
