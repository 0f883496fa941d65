/*
 * Decodes a PNG or JPEG job file into RGB memory, resamples it to the printer's dot width and
 * sends it line by line to the raster code as a single page. The filter callbacks read the file
 * under the limit from maxPixelsOf; if that fails, they log the reason and mark the job before any
 * raster call is made. Otherwise printPicture starts the job and the page, writes the lines, then
 * ends the page and the job. Decoded and scaled pictures are held whole in memory, so the size is
 * checked before the pixel buffer is allocated.
 */
#include "printer_app/image_job.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "printer_app/drivers.h"
#include "printer_app/raster_job.h"

namespace {

// 67,108,864 pixels, or 192 MiB as RGB; used when the system sets no image size limit.
constexpr int64_t kDefaultMaxPixels = 64LL * 1024 * 1024;

// The limit is inclusive: with the default, 8192x8192 passes and 8193x8192 is refused. *error is
// written only on refusal.
bool sizeAllowed(int64_t width, int64_t height, int64_t maxPixels, std::string* error) {
  if (width < 1 || height < 1 || width * height > maxPixels) {
    *error = "The picture is " + std::to_string(width) + "x" + std::to_string(height) +
             " pixels; at most " + std::to_string(maxPixels) + " pixels can be printed.";
    return false;
  }
  return true;
}

// `manager` must stay the first member: libjpeg hands back a pointer to it, which onJpegError
// casts to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted first, then the jump
// lands at the setjmp in readJpegFile, which reports it.
void onJpegError(j_common_ptr info) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  (info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

// Prints `picture` as one page of the job.
bool printPicture(pappl_job_t* job, pappl_device_t* device, const RgbPicture& decoded) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const RgbPicture picture = scaleToWidth(decoded, receiptModelOf(printer).dots);
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Picture of %dx%d pixels printed as %dx%d dots.", decoded.width,
              decoded.height, picture.width, picture.height);
  papplJobSetImpressions(job, 1);

  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
  if (!options) return false;
  cups_page_header2_t& h = options->header;
  h.HWResolution[0] = h.HWResolution[1] = 203;
  h.cupsWidth = static_cast<unsigned>(picture.width);
  h.cupsHeight = static_cast<unsigned>(picture.height);
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = 3 * h.cupsWidth;
  h.cupsColorSpace = CUPS_CSPACE_SRGB;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsNumColors = 3;

  bool ok = startRasterJob(job, options, device);
  if (ok) ok = startRasterPage(job, options, device, 1);
  if (ok) {
    const size_t row = 3 * static_cast<size_t>(picture.width);
    for (int y = 0; y < picture.height && !papplJobIsCanceled(job); ++y)
      writeRasterLine(job, options, device, static_cast<unsigned>(y), picture.pixels.data() + y * row);
    // A cancel, even one after the last line, skips endRasterPage and makes the job return false.
    ok = !papplJobIsCanceled(job) && endRasterPage(job, options, device, 1);
  }
  // While the job has data attached, endRasterJob runs even after a failed start, a failed page or
  // a cancel. It stands left of && so that a false `ok` cannot skip it.
  if (papplJobGetData(job)) ok = endRasterJob(job, options, device) && ok;
  if (ok) papplJobSetImpressionsCompleted(job, 1);
  papplJobDeletePrintOptions(options);
  return ok;
}

int64_t maxPixelsOf(pappl_job_t* job) {
  int maxWidth = 0, maxHeight = 0;
  const size_t maxSize = papplSystemGetMaxImageSize(papplPrinterGetSystem(papplJobGetPrinter(job)), &maxWidth,
                                                    &maxHeight);
  // The system's limit is in bytes and a decoded pixel takes 3, so 30,000,000 bytes allow
  // 10,000,000 pixels. Zero means no limit was set.
  return maxSize > 0 ? static_cast<int64_t>(maxSize / 3) : kDefaultMaxPixels;
}

}  // namespace

bool readPngFile(const char* path, int64_t maxPixels, RgbPicture* picture, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    *error = std::string("Unable to read the PNG picture: ") + image.message;
    return false;
  }
  if (!sizeAllowed(image.width, image.height, maxPixels, error)) {
    png_image_free(&image);
    return false;
  }
  // Transparent parts print as white paper.
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE depends on image.format, so the format must be set first. The row stride of 0
  // passed below means tightly packed rows, as RgbPicture expects.
  picture->pixels.assign(PNG_IMAGE_SIZE(image), 0);
  const png_color background{255, 255, 255};
  if (!png_image_finish_read(&image, &background, picture->pixels.data(), 0, nullptr)) {
    *error = std::string("Unable to decode the PNG picture: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool readJpegFile(const char* path, int64_t maxPixels, RgbPicture* picture, std::string* error) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    *error = std::string("Unable to open the JPEG picture: ") + std::strerror(errno);
    return false;
  }
  jpeg_decompress_struct info;
  JpegError jerr;
  info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = onJpegError;
  // Returns 0 when set, then nonzero if a libjpeg call below fails, so this one branch cleans up
  // for them all. It must come before jpeg_create_decompress, which can already raise an error.
  if (setjmp(jerr.jump)) {
    *error = std::string("Unable to decode the JPEG picture: ") + jerr.message;
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Must follow jpeg_read_header, which sets the default colour space, and precede the size
  // calculation and the start. Grey files are expanded to RGB; CMYK ones, which libjpeg cannot
  // convert, end in the error branch above.
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  if (!sizeAllowed(info.output_width, info.output_height, maxPixels, error)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return false;
  }
  jpeg_start_decompress(&info);
  picture->width = static_cast<int>(info.output_width);
  picture->height = static_cast<int>(info.output_height);
  picture->pixels.assign(static_cast<size_t>(picture->width) * picture->height * 3, 255);
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, which both places the next row and ends the
    // loop.
    JSAMPROW row = picture->pixels.data() + static_cast<size_t>(info.output_scanline) * picture->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return true;
}

RgbPicture scaleToWidth(const RgbPicture& picture, int width) {
  RgbPicture out;
  if (picture.width < 1 || picture.height < 1 || width < 1) return out;
  // Adding half the divisor rounds to nearest: 1000x333 at width 576 gives (191808 + 500) / 1000 =
  // 192 rows.
  const int64_t height64 =
      (static_cast<int64_t>(picture.height) * width + picture.width / 2) / picture.width;
  out.width = width;
  // A very flat picture still prints: 10000x1 at width 576 rounds to 0 rows and is raised to 1.
  out.height = height64 < 1 ? 1 : static_cast<int>(height64);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
  if (out.width == picture.width && out.height == picture.height) {
    out.pixels = picture.pixels;
    return out;
  }
  // Pixel centres map onto pixel centres; edges repeat.
  const double sx = static_cast<double>(picture.width) / out.width;
  const double sy = static_cast<double>(picture.height) / out.height;
  const size_t inRow = 3 * static_cast<size_t>(picture.width);
  for (int y = 0; y < out.height; ++y) {
    // Halving the height (sy = 2) puts row 0 at 0.5, an even mix of source rows 0 and 1. Doubling
    // it (sy = 0.5) gives -0.25, which is clamped to 0.
    double fy = (y + 0.5) * sy - 0.5;
    if (fy < 0) fy = 0;
    const int y0 = static_cast<int>(fy);
    const int y1 = y0 + 1 < picture.height ? y0 + 1 : y0;
    const double wy = fy - y0;
    unsigned char* o = out.pixels.data() + static_cast<size_t>(y) * out.width * 3;
    for (int x = 0; x < out.width; ++x) {
      double fx = (x + 0.5) * sx - 0.5;
      if (fx < 0) fx = 0;
      const int x0 = static_cast<int>(fx);
      const int x1 = x0 + 1 < picture.width ? x0 + 1 : x0;
      const double wx = fx - x0;
      for (int c = 0; c < 3; ++c) {
        const double a = picture.pixels[y0 * inRow + 3 * x0 + c], b = picture.pixels[y0 * inRow + 3 * x1 + c];
        const double d = picture.pixels[y1 * inRow + 3 * x0 + c], e = picture.pixels[y1 * inRow + 3 * x1 + c];
        // Blends across both rows, then between them. The weights add up to 1, so v stays within 0
        // to 255 and adding 0.5 rounds without overflowing the byte.
        const double v = (a * (1 - wx) + b * wx) * (1 - wy) + (d * (1 - wx) + e * wx) * wy;
        o[3 * x + c] = static_cast<unsigned char>(v + 0.5);
      }
    }
  }
  return out;
}

bool printPngJob(pappl_job_t* job, pappl_device_t* device, void* data) {
  (void)data;
  RgbPicture picture;
  std::string error;
  if (!readPngFile(papplJobGetFilename(job), maxPixelsOf(job), &picture, &error)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    // Set for an unreadable file and for one over the pixel limit alike; only the logged text
    // tells them apart.
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
  }
  return printPicture(job, device, picture);
}

bool printJpegJob(pappl_job_t* job, pappl_device_t* device, void* data) {
  (void)data;
  RgbPicture picture;
  std::string error;
  if (!readJpegFile(papplJobGetFilename(job), maxPixelsOf(job), &picture, &error)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
  }
  return printPicture(job, device, picture);
}
