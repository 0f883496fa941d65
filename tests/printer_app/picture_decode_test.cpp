// Pictures into the head's width: PNG and JPEG decoding from memory, scaled
// while decoding as the whole picture scaled, and hostile pictures refused
// before their pixels are decoded.
#include "printer_app/picture_decode.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_pictures.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each gray sample is x * 16 + y, kept to its low byte, so a test can work out a pixel by hand:
// (3, 2) holds 3 * 16 + 2 = 50. With alpha, column 0 is fully transparent and the other columns
// are opaque.
Bytes pngBytes(int width, int height, bool alpha) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
  const int channels = alpha ? 2 : 1;
  Bytes pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      pixels[(y * width + x) * channels] = static_cast<unsigned char>((x * 16 + y) & 0xFF);
      if (alpha) pixels[(y * width + x) * channels + 1] = x == 0 ? 0 : 255;
    }
  png_alloc_size_t size = 0;
  // With no buffer given, this call just reports the size needed. The second call writes the file
  // and updates size to the bytes used, which the resize then applies.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// The three channels follow the same slopes but start 60 apart, so swapped or merged channels
// would change the decoded pixels.
Bytes jpegBytes(int width, int height, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates the memory itself and the caller must free it.
  // The pointer and size are final after jpeg_finish_compress, so the copy into out comes after
  // that.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality and progression then
  // adjust the defaults, and all of it must be in place before compression starts.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = static_cast<unsigned char>((x * 5 + info.next_scanline * 3 + c * 60) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Points at the caller's bytes without copying them, so the vector must outlive the source.
PictureSource memory(const Bytes& bytes) {
  PictureSource s;
  s.data = bytes.data();
  s.size = bytes.size();
  return s;
}

// The 80 mm model's limits for a head of `dots` dots.
InputLimits limitsFor(int32_t dots, int32_t mediaLength, int64_t maxPixels) {
  InputLimits limits = inputLimitsFor(*printerModelForDriver("vantrel_tp80"), mediaLength, maxPixels);
  // Replaces the model's own head width, so a test can match the head to a tiny picture, such as 5
  // dots for a 5-pixel row, and see the pixels unscaled.
  limits.dots = dots;
  return limits;
}

// One call's result and outputs together. The fault has no initial value here, so read it after a
// refusal, as the tests do.
struct Decoded {
  bool ok;
  RgbPicture picture;
  InputFault fault;
  std::string error;
};

Decoded decode(PictureFormat format, const Bytes& bytes, const InputLimits& limits) {
  Decoded d;
  d.ok = decodePicture(format, memory(bytes), limits, &d.picture, &d.fault, &d.error);
  return d;
}

TEST(DecodePicture, PngPixelsArriveAsRgbAndTransparencyAsWhite) {
  const Decoded d = decode(PictureFormat::kPng, pngBytes(5, 3, true), limitsFor(5, 0, 0));
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.picture.width, 5);
  ASSERT_EQ(d.picture.height, 3);
  const unsigned char* px = d.picture.pixels.data() + (2 * 5 + 3) * 3;  // (3, 2)
  EXPECT_EQ(px[0], 50);
  EXPECT_EQ(px[1], 50);
  EXPECT_EQ(px[2], 50);
  // The gray stored at (0, 0) is 0, so 255 here can come from the transparency but not from the
  // sample.
  EXPECT_EQ(d.picture.pixels[0], 255);  // transparent column 0
}

// The reference is decoded at the picture's own width of 301 and then enlarged by scaleToWidth;
// the decoder's direct output at 576 must match it byte for byte. Neither 301 nor 97 is a multiple
// of 8, so the JPEG's last blocks are partly filled too.
TEST(DecodePicture, ScaledWhileDecodingAsTheWholePictureScaled) {
  for (PictureFormat format : {PictureFormat::kPng, PictureFormat::kJpeg}) {
    for (bool progressive : {false, true}) {
      if (format == PictureFormat::kPng && progressive) continue;
      SCOPED_TRACE(std::string(format == PictureFormat::kPng ? "png" : "jpeg") + (progressive ? " progressive" : ""));
      const Bytes bytes = format == PictureFormat::kPng ? pngBytes(301, 97, false) : jpegBytes(301, 97, progressive);
      const Decoded whole = decode(format, bytes, limitsFor(301, 0, 0));
      ASSERT_TRUE(whole.ok) << whole.error;
      const Decoded scaled = decode(format, bytes, limitsFor(576, 0, 0));
      ASSERT_TRUE(scaled.ok) << scaled.error;
      const RgbPicture expected = scaleToWidth(whole.picture, 576);
      EXPECT_EQ(scaled.picture.width, 576);
      // 97 * 576 / 301 is about 185.6, which gives 186 rows.
      EXPECT_EQ(scaled.picture.height, 186);
      EXPECT_EQ(scaled.picture.pixels, expected.pixels);
    }
  }
}

TEST(DecodePicture, HostileAndBrokenPicturesAreRefusedWithAReason) {
  const InputLimits metre = limitsFor(576, 100000, 357913941);
  Bytes truncatedJpeg = jpegBytes(64, 64, false);
  // Drops the last third, including the marker that ends the picture.
  truncatedJpeg.resize(truncatedJpeg.size() * 2 / 3);
  Bytes hugeJpegHeader = jpegBytes(16, 16, false);
  // The frame header's height and width (SOF0: FF C0, length, precision, then them).
  for (size_t i = 0; i + 8 < hugeJpegHeader.size(); ++i)
    if (hugeJpegHeader[i] == 0xFF && hugeJpegHeader[i + 1] == 0xC0) {
      // Only the declared size changes; the compressed data is still that of a 16x16 picture.
      // 10000 * 65500 is 655,000,000 pixels, above the 357,913,941 allowed by metre.
      hugeJpegHeader[i + 5] = 0xFF, hugeJpegHeader[i + 6] = 0xDC;  // 65500 rows
      hugeJpegHeader[i + 7] = 0x27, hugeJpegHeader[i + 8] = 0x10;  // 10000 across
      break;
    }
  // The table copies its bytes, so the header must be patched before this point. kUnprintable
  // marks pictures whose declared size is refused, kFormat marks bytes that can't be read as the
  // format. For example, 1x100000 widened to 576 dots needs 57,600,000 rows, which is 7207.09 m at
  // 203 dots per inch, while 6000x6000 is 36,000,000 pixels, over the PNG limit of 33,554,432
  // though under the limit in metre.
  struct Case {
    const char* what;
    PictureFormat format;
    Bytes bytes;
    InputFault fault;
    const char* errorPart;
  } cases[] = {
      {"1x100000 PNG", PictureFormat::kPng, makeFlatPng(1, 100000, 0), InputFault::kUnprintable, "7207.09 m"},
      {"10x2000 PNG", PictureFormat::kPng, makeFlatPng(10, 2000, 0), InputFault::kUnprintable, "14.41 m"},
      {"70000x1 PNG", PictureFormat::kPng, makeFlatPng(70000, 1, 0), InputFault::kUnprintable, "65535 across"},
      {"6000x6000 PNG", PictureFormat::kPng, makeFlatPng(6000, 6000, 255), InputFault::kUnprintable,
       "PNG pictures of at most 33554432 pixels"},
      {"10000x65500 JPEG header", PictureFormat::kJpeg, hugeJpegHeader, InputFault::kUnprintable, "at most"},
      {"not a PNG", PictureFormat::kPng, Bytes{'%', 'P', 'D', 'F', '-', '1'}, InputFault::kFormat,
       "Unable to read the PNG picture"},
      {"not a JPEG", PictureFormat::kJpeg, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}, InputFault::kFormat,
       "Unable to decode the JPEG picture"},
      {"empty", PictureFormat::kJpeg, Bytes{}, InputFault::kFormat, "Unable to decode the JPEG picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(c.format, c.bytes, metre);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.fault, c.fault) << d.error;
    EXPECT_NE(d.error.find(c.errorPart), std::string::npos) << d.error;
    // A refusal must leave no partial picture behind.
    EXPECT_TRUE(d.picture.pixels.empty());
  }
  // A JPEG cut short still prints what it has: libjpeg ends it with white.
  const Decoded cut = decode(PictureFormat::kJpeg, truncatedJpeg, metre);
  EXPECT_TRUE(cut.ok) << cut.error;
}

TEST(DecodePicture, AFileDecodesAsItsBytes) {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/rv-picture-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const Bytes bytes = jpegBytes(40, 30, false);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  PictureSource file;
  file.path = path;
  RgbPicture fromFile;
  InputFault fault;
  std::string error;
  ASSERT_TRUE(decodePicture(PictureFormat::kJpeg, file, limitsFor(576, 0, 0), &fromFile, &fault, &error));
  // Both decodes enlarge the same 40x30 JPEG to 576 dots, so any difference would come from
  // reading by path instead of from memory.
  EXPECT_EQ(fromFile.pixels, decode(PictureFormat::kJpeg, bytes, limitsFor(576, 0, 0)).picture.pixels);
  std::remove(path);
  // The same source now names a removed file, which must be reported as a kFormat fault.
  EXPECT_FALSE(decodePicture(PictureFormat::kPng, file, limitsFor(576, 0, 0), &fromFile, &fault, &error));
  EXPECT_EQ(fault, InputFault::kFormat);
}

}  // namespace
