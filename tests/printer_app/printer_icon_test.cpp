// The printer icon: valid PNGs of PAPPL's sizes that decode back to the
// drawn pixels, with a transparent corner, the white receipt and the dark
// printer body where the drawing puts them.
#include "printer_app/printer_icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace {

TEST(PrinterIcon, PngsDecodeToTheDrawingAtEverySize) {
  for (int i = 0; i < 3; ++i) {
    const int size = kIconSizes[i];
    SCOPED_TRACE(size);
    const std::vector<unsigned char>& png = receiptPrinterIcon(i);
    ASSERT_GT(png.size(), 8u);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_EQ(image.width, static_cast<png_uint_32>(size));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(size));
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(pixels, receiptPrinterIconPixels(size));
    auto at = [&](double fx, double fy) {
      return pixels.data() + (static_cast<size_t>(fy * size) * size + static_cast<size_t>(fx * size)) * 4;
    };
    EXPECT_EQ(at(0.01, 0.01)[3], 0) << "corner not transparent";
    EXPECT_EQ(at(0.30, 0.22)[0], 0xFA) << "no paper";
    EXPECT_EQ(at(0.50, 0.80)[0], 0x37) << "no printer body";
    EXPECT_EQ(at(0.50, 0.80)[3], 0xFF);
  }
}

}  // namespace
