/*
 * Turns a PNG or JPEG picture into RGB rows at the print head's width. decodePicture clears its
 * outputs and picks a decoder; each decoder reads the header, checks the size with fitPicture,
 * asks the beforeDecode hook and only then decodes pixels. A PNG already of the right size goes
 * straight into the result, while other PNGs and the JPEG rows pass through a RowScaler that
 * writes into the result's buffer. libjpeg reports errors by a long jump, so its state lives in a
 * JpegState that decodeJpeg owns and cleans up after either kind of exit.
 */
#include "printer_app/picture_decode.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace {

// Memory libjpeg may take for one picture: row buffers of a baseline
// picture; a progressive one whose whole-picture buffers need more is
// refused ("backing store" is not built into libjpeg here).
constexpr long kJpegMemory = 96L * 1024 * 1024;

bool allocate(RgbPicture* picture, int width, int height, InputFault* fault, std::string* error) {
  try {
    // Both sizes are widened before multiplying, so the product is not computed in int. 576 x 1000
    // dots take 1,728,000 bytes, filled with 255, which is white.
    picture->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 255);
  } catch (const std::bad_alloc&) {
    *fault = InputFault::kUnprintable;
    *error = "Unable to hold the scaled picture of " + std::to_string(width) + "x" + std::to_string(height) + " dots.";
    return false;
  }
  // Set only after the buffer exists, so width and height do not describe pixels that could not be
  // allocated.
  picture->width = width;
  picture->height = height;
  return true;
}

bool decodePng(const BeforeDecode& beforeDecode, const PictureSource& source, const InputLimits& limits,
               RgbPicture* picture, InputFault* fault, std::string* error) {
  png_image image;
  // libpng's simplified API needs a zeroed png_image with its version set before reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const bool begun = source.path ? png_image_begin_read_from_file(&image, source.path)
                                 : png_image_begin_read_from_memory(&image, source.data, source.size);
  if (!begun) {
    *fault = InputFault::kFormat;
    *error = std::string("Unable to read the PNG picture: ") + image.message;
    return false;
  }
  const PictureFit fit = fitPicture(image.width, image.height, limits);
  // The pixel limit is tested only on a picture that fitPicture accepts, so a refusal by the job's
  // limits keeps its own message. The 64-bit product cannot wrap: 70000 x 70000 would not fit in
  // 32 bits.
  if (fit.fault == InputFault::kNone && static_cast<int64_t>(image.width) * image.height > kMaxPngPixels) {
    // Once reading has begun, the image holds libpng's read state. Each return before
    // png_image_finish_read has to free it.
    png_image_free(&image);
    *fault = InputFault::kUnprintable;
    *error = "The PNG picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " pixels; PNG pictures of at most " + std::to_string(kMaxPngPixels) + " pixels are printed.";
    return false;
  }
  if (fit.fault != InputFault::kNone) {
    png_image_free(&image);
    *fault = fit.fault;
    *error = fit.error;
    return false;
  }
  // Transparent parts print as white paper.
  image.format = PNG_FORMAT_RGB;
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  const size_t scaledBytes = 3 * static_cast<size_t>(limits.dots) * static_cast<size_t>(fit.rows);
  // PNG_IMAGE_SIZE depends on image.format, so the format is set before this call. The sum counts
  // the decoded and the scaled picture together: 1000 x 500 pixels scaled to 500 x 250 dots give
  // 1,500,000 + 375,000 bytes.
  if (beforeDecode && !beforeDecode(PNG_IMAGE_SIZE(image) + scaledBytes, limits.dots, fit.rows, fault, error)) {
    png_image_free(&image);
    return false;
  }
  const png_color background{255, 255, 255};
  if (width == limits.dots && height == fit.rows) {
    // Printed at its own size: decoded straight into the picture.
    if (!allocate(picture, width, height, fault, error)) {
      png_image_free(&image);
      return false;
    }
    // The output format has no alpha channel, so libpng blends transparent pixels onto the white
    // background. A row stride of 0 means rows packed without padding, as RgbPicture keeps them.
    if (!png_image_finish_read(&image, &background, picture->pixels.data(), 0, nullptr)) {
      *fault = InputFault::kFormat;
      *error = std::string("Unable to decode the PNG picture: ") + image.message;
      png_image_free(&image);
      *picture = RgbPicture{};
      return false;
    }
    return true;
  }
  std::vector<unsigned char> whole;
  try {
    whole.assign(PNG_IMAGE_SIZE(image), 0);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    *fault = InputFault::kUnprintable;
    *error = "Unable to hold the PNG picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels.";
    return false;
  }
  if (!png_image_finish_read(&image, &background, whole.data(), 0, nullptr)) {
    *fault = InputFault::kFormat;
    *error = std::string("Unable to decode the PNG picture: ") + image.message;
    png_image_free(&image);
    return false;
  }
  // png_image_finish_read has already released the read state, so this return has nothing of
  // libpng's to free.
  if (!allocate(picture, limits.dots, fit.rows, fault, error)) return false;
  // The scaler writes through a bare pointer into picture->pixels, which must not be resized until
  // the last row is added.
  RowScaler scaler(width, height, picture->width, picture->height, picture->pixels.data());
  for (int y = 0; y < height; ++y) scaler.addRow(whole.data() + static_cast<size_t>(y) * width * 3);
  return true;
}

// Everything the JPEG decoder touches after its setjmp, behind one pointer.
struct JpegState {
  jpeg_decompress_struct info;
  jpeg_error_mgr manager;
  // Filled by decodeJpegWith and valid only while that function is running.
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  int code = 0;
  FILE* file = nullptr;
  // Tells decodeJpeg whether there is a decompressor to destroy.
  bool created = false;
  std::vector<unsigned char> row;
  std::unique_ptr<RowScaler> scaler;
};

// libjpeg does not allow error_exit to return, hence the jump. Text and code are saved first,
// because decodeJpegWith builds its fault and message from them.
void onJpegError(j_common_ptr info) {
  JpegState* state = static_cast<JpegState*>(info->client_data);
  (info->err->format_message)(info, state->message);
  state->code = info->err->msg_code;
  std::longjmp(state->jump, 1);
}

// Silences libjpeg's warnings (corrupt data it can go on with).
void onJpegMessage(j_common_ptr, int) {}

bool decodeJpegWith(JpegState* state, const BeforeDecode& beforeDecode, const PictureSource& source,
                    const InputLimits& limits, RgbPicture* picture, InputFault* fault, std::string* error) {
  // setjmp gives 0 on the first pass and 1 when onJpegError jumps back, so a fatal libjpeg error
  // in any call below ends in this branch. The two memory codes mean the picture is too big to
  // print; other codes count as a bad file.
  if (setjmp(state->jump)) {
    if (state->code == JERR_NO_BACKING_STORE || state->code == JERR_OUT_OF_MEMORY) {
      *fault = InputFault::kUnprintable;
      *error = "The JPEG picture needs more than " + std::to_string(kJpegMemory / (1024 * 1024)) +
               " MB to decode (a progressive picture of many pixels).";
    } else {
      *fault = InputFault::kFormat;
      *error = std::string("Unable to decode the JPEG picture: ") + state->message;
    }
    return false;
  }
  jpeg_decompress_struct& info = state->info;
  // Needed before the create call as well, since that call can fail and onJpegError finds its
  // state through client_data.
  info.client_data = state;
  jpeg_create_decompress(&info);
  state->created = true;
  info.client_data = state;
  // The memory manager exists only after jpeg_create_decompress, so the limit cannot be set
  // earlier.
  info.mem->max_memory_to_use = kJpegMemory;
  if (source.path) {
    jpeg_stdio_src(&info, state->file);
  } else {
    jpeg_mem_src(&info, source.data, static_cast<unsigned long>(source.size));
  }
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header chooses a default colour space, so this has to follow it. The row buffer and
  // the scaler count on 3 bytes a pixel, for grey pictures too.
  info.out_color_space = JCS_RGB;
  // Gives the output size without starting the decode, so an oversized picture is refused before
  // its pixels cost memory.
  jpeg_calc_output_dimensions(&info);
  const PictureFit fit = fitPicture(info.output_width, info.output_height, limits);
  if (fit.fault != InputFault::kNone) {
    *fault = fit.fault;
    *error = fit.error;
    return false;
  }
  const size_t scaledBytes = 3 * static_cast<size_t>(limits.dots) * static_cast<size_t>(fit.rows);
  // Only rows of the input are counted, not the whole of it: a picture 4000 pixels wide adds
  // 24,000 bytes to the scaled size.
  if (beforeDecode &&
      !beforeDecode(scaledBytes + 6 * static_cast<size_t>(info.output_width), limits.dots, fit.rows, fault, error))
    return false;
  if (!allocate(picture, limits.dots, fit.rows, fault, error)) return false;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  state->row.assign(static_cast<size_t>(width) * 3, 255);
  state->scaler = std::make_unique<RowScaler>(width, height, picture->width, picture->height, picture->pixels.data());
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = state->row.data();
    // libjpeg advances output_scanline itself, which is what ends this loop.
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    state->scaler->addRow(state->row.data());
  }
  // Rows missing at the end of a short file stay white, as libjpeg fills them.
  for (int y = static_cast<int>(info.output_scanline); y < height; ++y) {
    std::memset(state->row.data(), 255, state->row.size());
    state->scaler->addRow(state->row.data());
  }
  // An error raised here still jumps back and fails the decode, even though the rows are already
  // scaled.
  jpeg_finish_decompress(&info);
  return true;
}

bool decodeJpeg(const BeforeDecode& beforeDecode, const PictureSource& source, const InputLimits& limits,
                RgbPicture* picture, InputFault* fault, std::string* error) {
  auto state = std::make_unique<JpegState>();
  if (source.path) {
    state->file = std::fopen(source.path, "rb");
    if (!state->file) {
      *fault = InputFault::kFormat;
      *error = std::string("Unable to open the JPEG picture: ") + std::generic_category().message(errno);
      return false;
    }
  }
  // The standard manager is filled in first and then two of its handlers are replaced; the other
  // order would overwrite them. It has to be in place before jpeg_create_decompress.
  state->info.err = jpeg_std_error(&state->manager);
  state->manager.error_exit = onJpegError;
  state->manager.emit_message = onJpegMessage;
  const bool ok = decodeJpegWith(state.get(), beforeDecode, source, limits, picture, fault, error);
  // Both ordinary returns and error jumps come back through here, so decodeJpegWith frees nothing
  // itself.
  if (state->created) jpeg_destroy_decompress(&state->info);
  if (state->file) std::fclose(state->file);
  return ok;
}

}  // namespace

bool decodePicture(PictureFormat format, const PictureSource& source, const InputLimits& limits, RgbPicture* picture,
                   InputFault* fault, std::string* error) {
  return decodePicture(format, source, limits, picture, fault, error, {});
}

bool decodePicture(PictureFormat format, const PictureSource& source, const InputLimits& limits, RgbPicture* picture,
                   InputFault* fault, std::string* error, const BeforeDecode& beforeDecode) {
  *picture = RgbPicture();
  *fault = InputFault::kNone;
  error->clear();
  const bool ok = format == PictureFormat::kPng ? decodePng(beforeDecode, source, limits, picture, fault, error)
                                                : decodeJpeg(beforeDecode, source, limits, picture, fault, error);
  if (!ok) {
    *picture = RgbPicture();
    // A hook may stop the decode without naming a fault, as printPictureJob's does when memory for
    // a page made ahead is short. Callers still get something other than kNone with a false
    // result.
    if (*fault == InputFault::kNone) *fault = InputFault::kFormat;
  }
  return ok;
}
