// Reading page headers: the end of the stream told apart from a header that
// libcups refuses or that the stream cuts short, in plain and compressed
// streams; header fields read as plain numbers.
#include "filter/raster_input.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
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

// Rows are read ahead in blocks: a stream that arrives through a pipe in
// pieces of every size (a byte, a part of a row, more than a block) gives
// each page's rows exactly, then the end.
TEST(RasterInput, PipedStreamInPiecesReadsEveryRow) {
  const std::vector<TestPage> pages = {page(576, 40, 8), page(64, 5, 1, 1), page(576, 30, 8, 2)};
  const std::vector<unsigned char> stream = makeRasterStream(pages);
  for (size_t piece : {size_t{1}, size_t{1000}, kRasterReadBlock + 7}) {
    SCOPED_TRACE(piece);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      for (size_t at = 0; at < stream.size(); at += piece) {
        const size_t n = std::min(piece, stream.size() - at);
        if (write(fds[1], stream.data() + at, n) != static_cast<ssize_t>(n)) break;
      }
      close(fds[1]);
    });
    RasterInput input;
    openRasterInput(input, fds[0]);
    cups_page_header2_t h;
    size_t page = 0;
    while (readRasterHeader(input, &h) == HeaderRead::kHeader) {
      ASSERT_LT(page, pages.size());
      std::vector<unsigned char> rows(static_cast<size_t>(h.cupsBytesPerLine) * h.cupsHeight);
      for (unsigned y = 0; y < h.cupsHeight; ++y)
        ASSERT_NE(cupsRasterReadPixels(input.raster, rows.data() + y * h.cupsBytesPerLine, h.cupsBytesPerLine), 0u);
      EXPECT_EQ(rows, pages[page].data);
      ++page;
    }
    EXPECT_EQ(page, pages.size());
    EXPECT_EQ(input.bytesRead, stream.size());
    EXPECT_EQ(input.readErrno, 0);
    closeRasterInput(input);
    writer.join();
    close(fds[0]);
  }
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
