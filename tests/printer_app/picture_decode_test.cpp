// Pictures into the head's width: the row-by-row scaler against the whole
// picture bilinear scaling it replaces, PNG and JPEG decoding from memory,
// and hostile pictures refused before their pixels are decoded.
#include "printer_app/picture_decode.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "printer_app/picture_job.h"
#include "test_pictures.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The whole-picture bilinear scaling the application used before it
// scaled row by row: the reference the scaler must match byte for byte.
RgbPicture referenceScale(const RgbPicture& picture, int width, int height) {
  RgbPicture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height * 3);
  if (width == picture.width && height == picture.height) {
    out.pixels = picture.pixels;
    return out;
  }
  const double sx = static_cast<double>(picture.width) / out.width;
  const double sy = static_cast<double>(picture.height) / out.height;
  const size_t inRow = 3 * static_cast<size_t>(picture.width);
  for (int y = 0; y < out.height; ++y) {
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
        const double v = (a * (1 - wx) + b * wx) * (1 - wy) + (d * (1 - wx) + e * wx) * wy;
        o[3 * x + c] = static_cast<unsigned char>(v + 0.5);
      }
    }
  }
  return out;
}

RgbPicture noisePicture(int width, int height) {
  RgbPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height * 3);
  unsigned state = 12345;
  for (unsigned char& v : p.pixels) {
    state = state * 1103515245u + 12345u;
    v = static_cast<unsigned char>(state >> 16);
  }
  return p;
}

TEST(RowScaler, MatchesWholePictureScalingByteForByte) {
  struct Case {
    int inW, inH, outW, outH;
  } cases[] = {
      {40, 20, 80, 40},                             // up
      {406, 203, 576, 288}, {1000, 777, 576, 448},  // down, rows skipped
      {7, 3, 576, 247},     {5, 1, 576, 115},       // a single input row
      {576, 1, 576, 1},                             // the same size: copied
      {3, 9000, 384, 9},                            // tall, many rows dropped
      {50, 2, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inW) + "x" + std::to_string(c.inH) + " -> " + std::to_string(c.outW) + "x" +
                 std::to_string(c.outH));
    const RgbPicture in = noisePicture(c.inW, c.inH);
    std::vector<unsigned char> out(static_cast<size_t>(c.outW) * c.outH * 3, 0xEE);
    RowScaler scaler(c.inW, c.inH, c.outW, c.outH, out.data());
    for (int y = 0; y < c.inH; ++y) scaler.addRow(in.pixels.data() + static_cast<size_t>(y) * c.inW * 3);
    EXPECT_EQ(out, referenceScale(in, c.outW, c.outH).pixels);
  }
}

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
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

Bytes jpegBytes(int width, int height, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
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

PictureSource memory(const Bytes& bytes) {
  PictureSource s;
  s.data = bytes.data();
  s.size = bytes.size();
  return s;
}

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
  const Decoded d = decode(PictureFormat::kPng, pngBytes(5, 3, true), inputLimitsFor(5, 0, 0));
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.picture.width, 5);
  ASSERT_EQ(d.picture.height, 3);
  const unsigned char* px = d.picture.pixels.data() + (2 * 5 + 3) * 3;  // (3, 2)
  EXPECT_EQ(px[0], 50);
  EXPECT_EQ(px[1], 50);
  EXPECT_EQ(px[2], 50);
  EXPECT_EQ(d.picture.pixels[0], 255);  // transparent column 0
}

TEST(DecodePicture, ScaledWhileDecodingAsTheWholePictureScaled) {
  for (PictureFormat format : {PictureFormat::kPng, PictureFormat::kJpeg}) {
    for (bool progressive : {false, true}) {
      if (format == PictureFormat::kPng && progressive) continue;
      SCOPED_TRACE(std::string(format == PictureFormat::kPng ? "png" : "jpeg") + (progressive ? " progressive" : ""));
      const Bytes bytes = format == PictureFormat::kPng ? pngBytes(301, 97, false) : jpegBytes(301, 97, progressive);
      const Decoded whole = decode(format, bytes, inputLimitsFor(301, 0, 0));
      ASSERT_TRUE(whole.ok) << whole.error;
      const Decoded scaled = decode(format, bytes, inputLimitsFor(576, 0, 0));
      ASSERT_TRUE(scaled.ok) << scaled.error;
      const RgbPicture expected = scaleToWidth(whole.picture, 576);
      EXPECT_EQ(scaled.picture.width, 576);
      EXPECT_EQ(scaled.picture.height, 186);
      EXPECT_EQ(scaled.picture.pixels, expected.pixels);
    }
  }
}

TEST(DecodePicture, HostileAndBrokenPicturesAreRefusedWithAReason) {
  const InputLimits metre = inputLimitsFor(576, 100000, 357913941);
  Bytes truncatedJpeg = jpegBytes(64, 64, false);
  truncatedJpeg.resize(truncatedJpeg.size() * 2 / 3);
  Bytes hugeJpegHeader = jpegBytes(16, 16, false);
  // The frame header's height and width (SOF0: FF C0, length, precision, then them).
  for (size_t i = 0; i + 8 < hugeJpegHeader.size(); ++i)
    if (hugeJpegHeader[i] == 0xFF && hugeJpegHeader[i + 1] == 0xC0) {
      hugeJpegHeader[i + 5] = 0xFF, hugeJpegHeader[i + 6] = 0xDC;  // 65500 rows
      hugeJpegHeader[i + 7] = 0x27, hugeJpegHeader[i + 8] = 0x10;  // 10000 across
      break;
    }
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
    EXPECT_TRUE(d.picture.pixels.empty());
  }
  // A JPEG cut short still prints what it has: libjpeg ends it with white.
  const Decoded cut = decode(PictureFormat::kJpeg, truncatedJpeg, metre);
  EXPECT_TRUE(cut.ok) << cut.error;
}

TEST(DecodePicture, AFileDecodesAsItsBytes) {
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
  ASSERT_TRUE(decodePicture(PictureFormat::kJpeg, file, inputLimitsFor(576, 0, 0), &fromFile, &fault, &error));
  EXPECT_EQ(fromFile.pixels, decode(PictureFormat::kJpeg, bytes, inputLimitsFor(576, 0, 0)).picture.pixels);
  std::remove(path);
  EXPECT_FALSE(decodePicture(PictureFormat::kPng, file, inputLimitsFor(576, 0, 0), &fromFile, &fault, &error));
  EXPECT_EQ(fault, InputFault::kFormat);
}

}  // namespace
