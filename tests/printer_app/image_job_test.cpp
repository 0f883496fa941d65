// Pictures: decoding PNG and JPEG files, refusing bad ones, and scaling to
// the head's width without turning them.
#include "printer_app/image_job.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Gives each test a new folder of its own for picture files, removed afterwards with all it holds.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/rv-app-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Runs after a failed SetUp too; dir_ is then still empty and rm gets no path to remove.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  // A gray PNG whose pixel (x, y) is (x * 16 + y) & 0xFF; with alpha when asked.
  void writePng(const std::string& file, int width, int height, bool alpha) {
    png_image image;
    // libpng's simplified API wants the structure zeroed, with its version set, before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
    const int channels = alpha ? 2 : 1;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        pixels[(y * width + x) * channels] = static_cast<unsigned char>((x * 16 + y) & 0xFF);
        // Column 0 is fully transparent and the rest opaque, so one file shows both treatments.
        if (alpha) pixels[(y * width + x) * channels + 1] = x == 0 ? 0 : 255;
      }
    // A row stride of 0 lets libpng work it out from the width. A failure here leaves only this
    // helper; the calling test runs on.
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr));
  }

  std::string dir_;
};

TEST_F(ImageFiles, PngPixelsArriveAsRgbAndTransparencyAsWhite) {
  writePng(path("a.png"), 5, 3, true);
  RgbPicture p;
  std::string error;
  ASSERT_TRUE(readPngFile(path("a.png").c_str(), 1000, &p, &error)) << error;
  ASSERT_EQ(p.width, 5);
  ASSERT_EQ(p.height, 3);
  // Row 2 of 5 pixels plus column 3 is pixel 13, at byte 39; its gray was written as 3 * 16 + 2 =
  // 50.
  const unsigned char* px = p.pixels.data() + (2 * 5 + 3) * 3;  // (3, 2)
  EXPECT_EQ(px[0], 50);
  EXPECT_EQ(px[1], 50);
  EXPECT_EQ(px[2], 50);
  // The gray stored here is 0, so 255 can only come from the transparency.
  EXPECT_EQ(p.pixels[0], 255);  // transparent column 0
}

TEST_F(ImageFiles, BadFilesAndHugePicturesAreRefusedWithAReason) {
  FILE* f = std::fopen(path("bad.png").c_str(), "wb");
  // The first four bytes are those of a real PNG signature; what follows is not.
  std::fputs("\x89PNG not really", f);
  std::fclose(f);
  f = std::fopen(path("bad.jpg").c_str(), "wb");
  std::fputs("\xFF\xD8\xFF\xE0 broken", f);
  std::fclose(f);
  writePng(path("big.png"), 100, 100, false);

  RgbPicture p;
  std::string error;
  EXPECT_FALSE(readPngFile(path("bad.png").c_str(), 1000, &p, &error));
  // rfind from position 0 checks the beginning only; the rest of the message is left open.
  EXPECT_EQ(error.rfind("Unable to read the PNG picture", 0), 0u) << error;
  EXPECT_FALSE(readJpegFile(path("bad.jpg").c_str(), 1000, &p, &error));
  EXPECT_EQ(error.rfind("Unable to decode the JPEG picture", 0), 0u) << error;
  EXPECT_FALSE(readJpegFile(path("missing.jpg").c_str(), 1000, &p, &error));
  // 100 x 100 is 10000 pixels, just one over the limit.
  EXPECT_FALSE(readPngFile(path("big.png").c_str(), 9999, &p, &error));
  EXPECT_EQ(error, "The picture is 100x100 pixels; at most 9999 pixels can be printed.");
}

TEST(ScaleToWidth, KeepsProportionsAndNeverTurns) {
  struct Case {
    int w, h, width, outH;
  } cases[] = {
      {406, 203, 576, 288},   // landscape logo: upright, across the paper
      {203, 406, 576, 1152},  // portrait
      {1000, 10, 384, 4},
      {10, 1, 576, 58},
      {576, 100, 576, 100},
      {3000, 1, 576, 1},      // never less than one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    RgbPicture in;
    in.width = c.w;
    in.height = c.h;
    in.pixels.assign(static_cast<size_t>(c.w) * c.h * 3, 128);
    const RgbPicture out = scaleToWidth(in, c.width);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.outH);
    ASSERT_EQ(out.pixels.size(), static_cast<size_t>(out.width) * out.height * 3);
    for (unsigned char v : out.pixels) ASSERT_EQ(v, 128);  // a flat picture stays flat
  }
}

// Doubling the width turns the 5x5 black block into rows and columns 0 to 9 of an 80x40 picture.
TEST(ScaleToWidth, ALandmarkStaysInItsCorner) {
  RgbPicture in;
  in.width = 40;
  in.height = 20;
  in.pixels.assign(40 * 20 * 3, 255);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) std::memset(in.pixels.data() + (y * 40 + x) * 3, 0, 3);  // top-left block
  const RgbPicture out = scaleToWidth(in, 80);
  // Checked first, because the pixel at row 30 below is read without a bounds check.
  ASSERT_EQ(out.height, 40);
  EXPECT_EQ(out.pixels[(2 * 80 + 2) * 3], 0);           // inside the block
  EXPECT_EQ(out.pixels[(30 * 80 + 70) * 3], 255);       // far corner
  // A picture mirrored left to right would be black here.
  EXPECT_EQ(out.pixels[(2 * 80 + 70) * 3], 255);        // top right: not turned
}

}  // namespace
