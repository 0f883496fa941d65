// Whole documents through the application's input path without PAPPL:
// hostile rasters and pictures end with the reason and send no page, a
// truncated page is an error, and a sound page comes out as the page work
// makes it.
#include "printer_app/document_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/option_table.h"
#include "engine/page_picture.h"
#include "engine/receipt_job.h"
#include "printer_app/raster_page.h"
#include "test_pictures.h"
#include "test_raster.h"

namespace {

using Bytes = std::vector<unsigned char>;

class QuietEvents : public EncoderEvents {
 public:
  void log(const char*) override {}
  bool canceled() override { return false; }
};

struct Printed {
  DocumentResult result;
  Bytes bytes;
};

Printed print(const Bytes& document, int32_t mediaLength = 100000) {
  MemorySink sink;
  QuietEvents events;
  Printed p;
  p.result = printDocumentBytes(document.data(), document.size(), receiptDefaults(),
                                inputLimitsFor(*printerModelForDriver("vantrel_tp80"), mediaLength, 0), sink, events);
  p.bytes = sink.bytes;
  return p;
}

// A gray page whose header claims `rows` rows and that carries `carried` of them.
Bytes grayStream(unsigned width, unsigned rows, unsigned carried) {
  TestPage page = makePatternPage(makePageHeader(width, carried, 8, CUPS_CSPACE_K));
  page.header.cupsHeight = rows;
  return makeRasterStream({page});
}

TEST(DocumentBytes, HostileDocumentsEndWithTheReasonAndPrintNothing) {
  TestPage lowRes = makePatternPage(makePageHeader(64, 4, 8, CUPS_CSPACE_K));
  lowRes.header.HWResolution[0] = lowRes.header.HWResolution[1] = 300;
  TestPage cmyk = makePatternPage(makePageHeader(64, 4, 8, CUPS_CSPACE_K));
  cmyk.header.cupsColorSpace = CUPS_CSPACE_CMYK;
  cmyk.header.cupsBitsPerPixel = 32;
  cmyk.header.cupsBytesPerLine = 256;
  cmyk.data.resize(256 * 4);
  struct Case {
    const char* what;
    Bytes document;
    InputFault fault;
    const char* errorPart;
  } cases[] = {
      {"raster claiming 200000 rows, carrying 959", grayStream(576, 200000, 959), InputFault::kUnprintable,
       "200000 rows (25.02 m) long"},
      {"raster claiming 1.2 million rows", grayStream(576, 1200000, 10), InputFault::kUnprintable, "1200000 rows"},
      {"raster cut inside its page", grayStream(576, 5000, 959), InputFault::kTruncated,
       "Page 1 ends after 959 of its 5000 rows"},
      {"raster at 300 dpi", makeRasterStream({lowRes}), InputFault::kUnprintable, "300x300 dpi"},
      {"CMYK raster", makeRasterStream({cmyk}), InputFault::kUnprintable, "colour space 6"},
      {"raster without pages", makeRasterStream({}), InputFault::kFormat, "no page"},
      {"PDF", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, InputFault::kFormat, "not a PNG or JPEG"},
      {"1x100000 PNG", makeFlatPng(1, 100000, 0), InputFault::kUnprintable, "would print"},
      {"10x2000 PNG", makeFlatPng(10, 2000, 0), InputFault::kUnprintable, "14.41 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Printed p = print(c.document);
    EXPECT_EQ(p.result.fault, c.fault) << p.result.error;
    EXPECT_NE(p.result.error.find(c.errorPart), std::string::npos) << p.result.error;
    EXPECT_EQ(p.result.pages, 0);
    EXPECT_TRUE(p.bytes.empty()) << p.bytes.size() << " bytes sent";
  }
}

TEST(DocumentBytes, TheMediaLengthCapsThePage) {
  const Bytes page = grayStream(576, 1000, 1000);  // 125 mm
  EXPECT_EQ(print(page, 100000).result.fault, InputFault::kNone);
  EXPECT_EQ(print(page, 12000).result.fault, InputFault::kUnprintable);  // 120 mm media
  EXPECT_EQ(print(makeFlatPng(576, 1000, 0), 12000).result.fault, InputFault::kUnprintable);
}

TEST(DocumentBytes, SoundPagesComeOutAsTheirPagePicturesMake) {
  // A wide gray page: the middle 576 dots print, as raster_job does it.
  const TestPage page = makePatternPage(makePageHeader(639, 40, 8, CUPS_CSPACE_K));
  const Printed p = print(makeRasterStream({page, page}));
  ASSERT_EQ(p.result.fault, InputFault::kNone) << p.result.error;
  EXPECT_EQ(p.result.pages, 2);

  PagePicture picture;
  ASSERT_TRUE(resizePagePicture(picture, 576, 40));
  for (int32_t y = 0; y < 40; ++y)
    lineToPictureRow(page.data.data() + static_cast<size_t>(y) * 639, lineWindowFor(639, 576), 1, true,
                     pagePictureRow(picture, y));
  // The same page twice through a receipt job of its own, then its end.
  class ReadyPrinter : public PrinterLink {
   public:
    bool waitUntilReady() override { return true; }
    void copyBegins() override {}
    CopyAnswer copyAnswer(int, int) override { return CopyAnswer::kNotAnswered; }
    void copiesEnd() override {}
    void pageBegins() override {}
    bool pageAnswer(bool) override { return true; }
  } printer;
  MemorySink one;
  QuietEvents events;
  CommandBuffer commands(64);
  ReceiptJob job(receiptDefaults(), one, printer, events, commands);
  for (int i = 0; i < 2; ++i) {
    PagePicture copy = picture;
    ASSERT_EQ(job.printColourPage(copy.pixels.data(), copy.width, copy.height, 1), PageResult::kPrinted);
  }
  ASSERT_TRUE(job.finish());
  const Bytes twice = one.bytes;
  EXPECT_EQ(p.bytes, twice);

  // A flat black PNG prints as a black page of its scaled size.
  const Printed png = print(makeFlatPng(100, 50, 0));
  ASSERT_EQ(png.result.fault, InputFault::kNone) << png.result.error;
  EXPECT_EQ(png.result.pages, 1);
  EXPECT_GT(png.bytes.size(), 72u * 288);
}

}  // namespace
