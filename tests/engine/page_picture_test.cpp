// The page picture: sized white with its row fill 0, rows where the stride
// puts them, and sizes a raster image cannot hold refused with the picture
// left empty.
#include "engine/page_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "image/bitmap_pack.h"

namespace {

TEST(PagePicture, SizedWhiteWithTheRowFillZero) {
  for (int32_t width : {1, 3, 575, 576}) {
    SCOPED_TRACE(width);
    PagePicture p;
    ASSERT_TRUE(resizePagePicture(p, width, 3));
    const size_t stride = static_cast<size_t>(PagePictureStride(width));
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, 3);
    ASSERT_EQ(p.pixels.size(), stride * 3);
    for (int32_t y = 0; y < 3; ++y) {
      const unsigned char* row = pagePictureRow(p, y);
      EXPECT_EQ(row, p.pixels.data() + y * stride);
      for (size_t i = 0; i < stride; ++i) ASSERT_EQ(row[i], i < 3u * width ? 255 : 0) << "row " << y << " byte " << i;
    }
  }
}

TEST(PagePicture, SizesARasterImageCannotHoldAreRefused) {
  const struct {
    int32_t width, height;
    bool ok;
  } cases[] = {
      {0, 10, false},     {10, 0, false},      {-1, 5, false},
      {5, -1, false},     {524256, 1, true},  // 65532 bytes a packed row (rows of whole 4-byte words): the widest
      {524257, 1, false}, {600000, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    PagePicture p;
    ASSERT_TRUE(resizePagePicture(p, 8, 8));  // a picture held before
    EXPECT_EQ(resizePagePicture(p, c.width, c.height), c.ok);
    if (c.ok) {
      EXPECT_EQ(p.width, c.width);
      EXPECT_EQ(p.height, c.height);
    } else {
      EXPECT_EQ(p.width, 0);
      EXPECT_EQ(p.height, 0);
      EXPECT_TRUE(p.pixels.empty());
    }
  }
}

}  // namespace
