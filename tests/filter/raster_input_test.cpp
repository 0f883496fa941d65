// Reading page headers: the end of the stream told apart from a header that
// libcups refuses or that the stream cuts short, in plain and compressed
// streams; header fields read as plain numbers.
#include "filter/raster_input.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_raster.h"

namespace {

// A descriptor reading `bytes` from memory; closed by the destructor.
class MemoryFd {
 public:
  explicit MemoryFd(const std::vector<unsigned char>& bytes) : fd_(memfd_create("raster", 0)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    lseek(fd_, 0, SEEK_SET);
  }
  ~MemoryFd() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TestPage page(unsigned width, unsigned height, unsigned bits, unsigned salt = 0) {
  return makePatternPage(makePageHeader(width, height, bits, bits == 1 ? CUPS_CSPACE_K : CUPS_CSPACE_RGB), salt);
}

// Reads every header (and its rows) and returns how the reading ended and
// how many pages were read before.
HeaderRead readAll(const std::vector<unsigned char>& stream, int* pages) {
  MemoryFd memory(stream);
  RasterInput input;
  openRasterInput(input, memory.fd());
  cups_page_header2_t h;
  HeaderRead result;
  *pages = 0;
  while ((result = readRasterHeader(input, &h)) == HeaderRead::kHeader) {
    ++*pages;
    std::vector<unsigned char> row(h.cupsBytesPerLine);
    for (unsigned y = 0; y < h.cupsHeight; ++y)
      if (cupsRasterReadPixels(input.raster, row.data(), h.cupsBytesPerLine) == 0) break;
  }
  closeRasterInput(input);
  return result;
}

struct StreamCase {
  const char* name;
  std::vector<TestPage> pages;
  long cutBytes;  // bytes dropped from the end of the stream
  int pagesRead;
  HeaderRead end;
};

std::vector<StreamCase> streamCases() {
  TestPage zeroHeight = page(64, 3, 1);
  zeroHeight.header.cupsHeight = 0;
  zeroHeight.data.clear();
  // 3 bytes per dot: 191 is no whole number of dots. Its rows are never read,
  // and libcups's compressing writer would read past them: none are written.
  TestPage badLine = page(64, 3, 8);
  badLine.header.cupsBytesPerLine = 191;
  badLine.data.clear();
  return {
      {"two good pages", {page(64, 3, 1), page(100, 2, 8, 1)}, 0, 2, HeaderRead::kEnd},
      {"height 0 after a page", {page(64, 3, 1), zeroHeight}, 0, 1, HeaderRead::kRefused},
      {"height 0 after a page, then more", {page(64, 3, 1), zeroHeight, page(64, 3, 1)}, 0, 1, HeaderRead::kRefused},
      {"bytes per line no whole dots", {page(64, 3, 1), badLine}, 0, 1, HeaderRead::kRefused},
      {"header cut short", {page(64, 3, 1), page(64, 3, 1)}, 24 + 1000, 1, HeaderRead::kIncomplete},
      {"refused first header", {badLine}, 0, 0, HeaderRead::kRefused},
      {"sync word only", {}, 0, 0, HeaderRead::kEnd},
  };
}

TEST(RasterInput, EndOfStreamIsToldApartFromABadHeader) {
  for (cups_mode_t mode : {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED}) {
    for (const StreamCase& c : streamCases()) {
      // A compressed stream is read ahead in blocks; a header cut short
      // there is indistinguishable from the end (see raster_input.h).
      if (mode == CUPS_RASTER_WRITE_COMPRESSED && c.end == HeaderRead::kIncomplete) continue;
      SCOPED_TRACE(std::string(c.name) + (mode == CUPS_RASTER_WRITE ? ", plain" : ", compressed"));
      std::vector<unsigned char> stream = makeRasterStream(c.pages, mode);
      stream.resize(stream.size() - static_cast<size_t>(c.cutBytes));
      int pages = -1;
      EXPECT_EQ(readAll(stream, &pages), c.end);
      EXPECT_EQ(pages, c.pagesRead);
    }
  }
}

TEST(RasterInput, EmptyAndForeignStreams) {
  int pages = -1;
  EXPECT_EQ(readAll({}, &pages), HeaderRead::kEnd);
  EXPECT_EQ(pages, 0);
  const std::string text = "%!PS-Adobe-3.0\nshowpage\n";
  EXPECT_EQ(readAll(std::vector<unsigned char>(text.begin(), text.end()), &pages), HeaderRead::kRefused);
  EXPECT_EQ(pages, 0);
}

TEST(RasterInput, ReadErrorIsReportedWithItsReason) {
  RasterInput input;
  cups_page_header2_t h;
  const std::vector<unsigned char> stream = makeRasterStream({page(64, 3, 1)});
  MemoryFd memory({stream.begin(), stream.begin() + 4});  // the sync word alone
  openRasterInput(input, memory.fd());
  ASSERT_NE(input.raster, nullptr);
  input.fd = -1;
  EXPECT_EQ(readRasterHeader(input, &h), HeaderRead::kReadError);
  EXPECT_EQ(input.readErrno, EBADF);
  EXPECT_EQ(rasterStopMessage(HeaderRead::kReadError, input, 3),
            "ERROR: Unable to read the raster header of page 3: Bad file descriptor\n");
  closeRasterInput(input);
}

TEST(RasterInput, EnumFieldsReadAsPlainNumbers) {
  cups_page_header2_t h = makePageHeader(64, 3, 1, CUPS_CSPACE_K);
  for (uint32_t value : {0u, 5u, 99u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    setRawHeaderField(h.cupsColorOrder, value);
    setRawHeaderField(h.cupsColorSpace, value + 1);
    EXPECT_EQ(rawHeaderField(h.cupsColorOrder), value);
    EXPECT_EQ(rawHeaderField(h.cupsColorSpace), value + 1);
  }
}

}  // namespace
