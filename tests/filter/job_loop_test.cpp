// The job and page loop, run as a child process against the simulated printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/copy_count.h"
#include "filter/job_loop.h"
#include "filter/raster_input.h"
#include "filter_run_support.h"

namespace {

// Feeds rasters to the built filter and judges a job by three things: its exit status, its stderr
// lines and the commands the simulated printer decoded. A test builds pages with the helpers
// below, wraps them with runOf or names a raster file, and hands the run to runFilter. Refusals
// are pinned by the last stderr line, and by the PAGE lines and commands that show how far the job
// got before it stopped. Command lists go through printingCommands first, because the monitor's
// status queries fall between the job's own commands.
const char kUsage[] = "ERROR: rastertovantrel job-id user title copies options [file]";

// A 1-bit K page with `width` in dots, so a row takes width / 8 bytes: 64 dots by 4 rows reaches
// the printer as "raster 8x4". Tests that must tell two pages apart pass different salts.
TestPage monoPage(unsigned width, unsigned height, unsigned copies = 1, unsigned salt = 0) {
  return makePatternPage(makePageHeader(width, height, 1, CUPS_CSPACE_K, copies), salt);
}

using JobLoopTest = FilterRunTest;

TEST_F(JobLoopTest, WrongArgumentCountWritesOnlyTheUsageLine) {
  // The usage line allows five arguments, or six with a file; 4 and 7 are the nearest counts
  // outside that range on either side.
  for (size_t count : {4u, 7u}) {  // 5 and 8 arguments with the program name
    SCOPED_TRACE(count);
    FilterRun run = runOf({monoPage(64, 4)});
    run.args.assign(count, "x");
    const FilterResult r = runFilter(run);
    EXPECT_EQ(r.exitStatus, 1);
    // The whole of stderr is compared, so the argument check has to come before any debug line,
    // and before the first status query, as the empty output below shows.
    EXPECT_EQ(r.err, std::string(kUsage) + "\n");
    EXPECT_TRUE(r.out.bytes.empty());
  }
}

TEST_F(JobLoopTest, MissingRasterFileIsReportedWithTheSystemError) {
  FilterRun run = runOf({});
  run.rasterFile = path("missing.ras");
  const FilterResult r = runFilter(run);
  EXPECT_EQ(r.exitStatus, 1);
  // Compared in full, not by its last line: the open must fail before the filter logs anything
  // else.
  EXPECT_EQ(r.err, "ERROR: Unable to open raster file - : No such file or directory\n");
}

TEST_F(JobLoopTest, UnreadableRasterFileIsNamedAsAReadError) {
  FilterRun run = runOf({});
  run.stdinBytes.clear();
  run.rasterFile = dir_;  // opens, but every read fails with EISDIR
  const FilterResult r = runFilter(run);
  EXPECT_EQ(r.exitStatus, 1);
  // Opening a directory for reading succeeds, so the failure shows up only when the first header
  // is read. That must be told apart from a stream with no pages, which has its own message.
  EXPECT_EQ(splitLines(r.err).back(), "ERROR: Unable to read the raster header of page 1: Is a directory") << r.err;
}

TEST_F(JobLoopTest, EmptyStreamHasNoPages) {
  const FilterResult r = runFilter(runOf({}));
  // A job without pages counts as failed, so the closing "Ready to print." line must not appear
  // either.
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(), "ERROR: No pages found!");
  EXPECT_EQ(countLines(r.err, "INFO: Ready to print."), 0);
}

// Without a back channel the raster file itself gets descriptor 3; it must
// not be read as the printer's answers.
TEST_F(JobLoopTest, PageFromFileArgumentIsPrinted) {
  ASSERT_TRUE(writeRasterFile(path("job.ras"), {monoPage(64, 4), monoPage(576, 3000), monoPage(576, 3000)}));
  for (BackChannelKind kind : {BackChannelKind::kSocketPair, BackChannelKind::kClosed}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FilterRun run = runOf({});
    run.stdinBytes.clear();
    run.rasterFile = path("job.ras");
    run.backChannel = kind;
    const FilterResult r = runFilter(run);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(splitLines(r.err).back(), "INFO: Ready to print.");
    // These five commands come before each picture, so three pages give 18 commands. Widths are in
    // bytes: 576 dots become 72.
    const std::vector<std::string> framing = {"init", "paper mode 0", "feed 16", "density 3", "align 1"};
    std::vector<std::string> expected;
    for (const char* raster : {"raster 8x4", "raster 72x3000", "raster 72x3000"}) {
      expected.insert(expected.end(), framing.begin(), framing.end());
      expected.push_back(raster);
    }
    EXPECT_EQ(printingCommands(r.out), expected);
  }
}

TEST_F(JobLoopTest, HeaderAndWidthLinesInOrder) {
  cups_page_header2_t h = makePageHeader(576, 3, 1, CUPS_CSPACE_K, 2);
  h.cupsCompression = 0;
  const FilterResult r = runFilter(runOf({makePatternPage(h)}));
  ASSERT_EQ(r.exitStatus, 0);
  // The order matters as well as the text. "PAGE: 1 2" is page 1 with the two copies set in the
  // header, and it comes after the width lines but before the first row is reported.
  const std::vector<std::string> expected = {"DEBUG: header cupsWidth -- 576.",
                                             "DEBUG: header cupsHeight -- 3.",
                                             "DEBUG: header pageSize[0] -- 204.",
                                             "DEBUG: header pageSize[1] -- 1.",
                                             "DEBUG: header cupsBitsPerPixel -- 1.",
                                             "DEBUG: header NumCopies -- 2.",
                                             "DEBUG: header cupsBitsPerColor -- 1.",
                                             "DEBUG: header cupsColorOrder -- 0.",
                                             "DEBUG: header cupsColorSpace -- 3.",
                                             "DEBUG: header cupsRowCount -- 1.",
                                             "DEBUG: header cupsCompression -- 0.",
                                             "DEBUG: cupsWidth -- 576.",
                                             "DEBUG: header cupsBytesPerLine -- 72.",
                                             "DEBUG: page tmpWidth -- 72.",
                                             "DEBUG: page actualWidth -- 72.",
                                             "DEBUG: actualWidth -- 72.",
                                             "PAGE: 1 2",
                                             "DEBUG: y -- 0."};
  // Checked on its own first, so that a missing header dump stops the test with the full stderr
  // shown.
  const int first = lineIndex(r.err, expected[0]);
  ASSERT_GE(first, 0) << r.err;
  // Only the monitor's lines may come between these.
  std::vector<std::string> loopLines;
  for (const std::string& line : splitLines(r.err))
    if (line.rfind("DEBUG: Status", 0) != 0 && line.rfind("DEBUG: Error and Warn", 0) != 0 &&
        line.rfind("INFO: Status", 0) != 0 && line.rfind("DEBUG: PPD", 0) != 0)
      loopLines.push_back(line);
  // Keeps the iterator range below inside the vector when the job has logged too little.
  ASSERT_GE(loopLines.size(), expected.size());
  // Only the beginning is compared; lines after the first "y -- 0." are free to change.
  EXPECT_EQ(std::vector<std::string>(loopLines.begin(), loopLines.begin() + expected.size()), expected);
}

// One page width and the row sizes in bytes it must lead to: bytesPerLine is what the raster
// header carries, the other two are what the filter logs.
struct WidthCase {
  unsigned width, bits;
  cups_cspace_t space;
  unsigned bytesPerLine;
  long tmpWidth, actualWidth;
};

TEST_F(JobLoopTest, RowWidthsByDepth) {
  // Row sizes are rounded up to a multiple of 4. 100 dots at 1 bit are 13 bytes and become 16; 101
  // RGB dots are 303 bytes and become 304; 72 and 1728 are multiples already and stay.
  const WidthCase cases[] = {
      {576, 1, CUPS_CSPACE_K, 72, 72, 72},
      {100, 1, CUPS_CSPACE_K, 13, 16, 16},
      {101, 8, CUPS_CSPACE_RGB, 303, 304, 304},
      {576, 8, CUPS_CSPACE_RGB, 1728, 1728, 1728},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.bits));
    cups_page_header2_t h = makePageHeader(c.width, 2, c.bits, c.space);
    // Makes sure the built header has the row size the case assumes before the filter's figures
    // are judged.
    ASSERT_EQ(h.cupsBytesPerLine, c.bytesPerLine);
    const FilterResult r = runFilter(runOf({makePatternPage(h)}));
    EXPECT_GE(lineIndex(r.err, "DEBUG: page tmpWidth -- " + std::to_string(c.tmpWidth) + "."), 0);
    EXPECT_GE(lineIndex(r.err, "DEBUG: page actualWidth -- " + std::to_string(c.actualWidth) + "."), 0);
  }
}

TEST_F(JobLoopTest, EveryPageStartsWithItsOwnInit) {
  const FilterResult r = runFilter(runOf({monoPage(64, 2), monoPage(64, 3)}));
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_LT(lineIndex(r.err, "PAGE: 1 1"), lineIndex(r.err, "PAGE: 2 1"));
  // The second page repeats the full set-up instead of relying on what the first one left in the
  // printer.
  EXPECT_EQ(printingCommands(r.out),
            (std::vector<std::string>{"init", "paper mode 0", "feed 16", "density 3", "align 1", "raster 8x2", "init",
                                      "paper mode 0", "feed 16", "density 3", "align 1", "raster 8x3"}));
  EXPECT_EQ(splitLines(r.err).back(), "INFO: Ready to print.");
}

TEST_F(JobLoopTest, RefusedColourOrderEndsWithAnError) {
  cups_page_header2_t h = makePageHeader(64, 2, 1, CUPS_CSPACE_K);
  h.cupsColorOrder = CUPS_ORDER_BANDED;
  const FilterResult r = runFilter(runOf({makePatternPage(h)}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back().rfind("ERROR: Unsupported colour order 1", 0), 0u) << r.err;
  // The refused page must not also be reported as a job without pages.
  EXPECT_EQ(countLines(r.err, "ERROR: No pages found!"), 0);
  EXPECT_TRUE(printingCommands(r.out).empty());
}

TEST_F(JobLoopTest, RefusedColourSpaceEndsWithAnError) {
  cups_page_header2_t h = makePageHeader(64, 2, 8, CUPS_CSPACE_CMYK);
  const FilterResult r = runFilter(runOf({makePatternPage(h)}));
  EXPECT_EQ(r.exitStatus, 1);
  // 0 is the chunked order, which is accepted, so here the colour space alone causes the refusal;
  // 6 is the value of CUPS_CSPACE_CMYK.
  EXPECT_NE(r.err.find("ERROR: Unsupported colour order 0 with colour space 6"), std::string::npos) << r.err;
}

TEST_F(JobLoopTest, SixteenBitPageEndsWithAnErrorAndIsNotCounted) {
  const FilterResult r = runFilter(runOf({makePatternPage(makePageHeader(64, 2, 16, CUPS_CSPACE_K))}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(), "ERROR: Unsupported depth of 16 bits per colour; only 1 and 8 can be printed.");
  // CUPS counts pages by the PAGE lines, so the depth has to be refused before that line is
  // written.
  EXPECT_EQ(lineIndex(r.err, "PAGE: 1 1"), -1);
  EXPECT_EQ(countLines(r.err, "INFO: Ready to print."), 0);
}

TEST_F(JobLoopTest, StreamBrokenInsideAPageIsAnErrorAndDoesNotPrintIt) {
  TestPage good = monoPage(64, 3);
  TestPage cut = monoPage(64, 50, 1, 9);
  // 50 rows of 8 bytes are 400 bytes; half of them leaves 200, which is exactly 25 whole rows, the
  // number the message must give.
  cut.data.resize(cut.data.size() / 2);
  const FilterResult r = runFilter(runOf({good, cut}));
  EXPECT_EQ(r.exitStatus, 1);
  // The page is announced before its rows are read, so the PAGE line is there although the page is
  // never printed.
  EXPECT_GE(lineIndex(r.err, "PAGE: 2 1"), 0);
  EXPECT_EQ(splitLines(r.err).back(),
            "ERROR: Page 2 ends after 25 of 50 rows: the raster data is incomplete, the page was not printed.")
      << r.err;
  // The lone "init" at the end belongs to page 2: it goes out before the rows are read, while the
  // remaining set-up and the picture wait for a complete page.
  EXPECT_EQ(printingCommands(r.out), (std::vector<std::string>{"init", "paper mode 0", "feed 16", "density 3",
                                                               "align 1", "raster 8x3", "init"}));
}

TEST_F(JobLoopTest, LaterLargerPageGetsALargerBuffer) {
  const TestPage small = monoPage(64, 2, 1, 1);
  const TestPage large = monoPage(576, 40, 1, 2);
  const FilterResult r = runFilter(runOf({small, large}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(countLines(r.err, "DEBUG: actualWidth -- 8."), 1);
  EXPECT_EQ(countLines(r.err, "DEBUG: actualWidth -- 72."), 1);
  // The simulated printer counts fed rows as blank rows, so the large page begins at row 16 + 2 +
  // 16 = 34.
  ASSERT_EQ(r.out.rows.size(), 16u + 2 + 16 + 40);  // feed 16 before each picture
  // The page needs 40 x 72 = 2880 bytes where the first needed 2 x 8 = 16. Comparing each row byte
  // for byte shows that none was cut or overwritten.
  for (size_t y = 0; y < 40; ++y)
    EXPECT_EQ(r.out.rows[16 + 2 + 16 + y],
              std::vector<unsigned char>(large.data.begin() + y * 72, large.data.begin() + (y + 1) * 72));
}

struct OversizeCase {
  const char* name;
  unsigned width, height, bits;
  cups_cspace_t space;
  unsigned bytesPerLine;  // as libcups computes it in 32 bits
  const char* message;
};

TEST_F(JobLoopTest, OversizedHeadersEndTheJobBeforeAllocating) {
  // Each case breaks one limit. 200000 rows of 1728 bytes make 345600000, beyond the buffer limit
  // of 268435456. 70000 rows of 72 bytes are only 5040000 and would fit, but the height is over
  // 65535. 600000 dots give a row of 75000 bytes, over the same figure.
  const OversizeCase cases[] = {
      // 2^29 + 1 pixels of 3 bytes: width x 24 bits wraps in 32 bits to 24,
      // so the raster's own row size is 3 bytes; the rounded row size is
      // (3 x (2^29 + 1) + 3) & ~3 = 1610612740 bytes.
      {"row size beyond 32 bits", 0x20000001u, 1, 8, CUPS_CSPACE_RGB, 3,
       "ERROR: Page of 1 rows of 1610612740 bytes exceeds the 268435456-byte page buffer limit."},
      {"page beyond the buffer limit", 576, 200000, 8, CUPS_CSPACE_RGB, 1728,
       "ERROR: Page of 200000 rows of 1728 bytes exceeds the 268435456-byte page buffer limit."},
      {"1-bit page taller than a raster picture", 576, 70000, 1, CUPS_CSPACE_K, 72,
       "ERROR: Page height of 70000 rows exceeds the 65535-row limit of a raster picture."},
      {"1-bit row wider than a raster picture", 600000, 1, 1, CUPS_CSPACE_K, 75000,
       "ERROR: Row size of 75000 bytes exceeds the 65535-byte limit of a raster picture."},
  };
  for (const OversizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    cups_page_header2_t h = makePageHeader(c.width, c.height, c.bits, c.space);
    // Put in by hand so that the header carries the wrapped row size of the first case, whatever
    // the helper computes.
    h.cupsBytesPerLine = c.bytesPerLine;
    TestPage page{h, std::vector<unsigned char>(64, 0x55)};  // the rows never matter
    const FilterResult r = runFilter(runOf({page}));
    EXPECT_EQ(r.exitStatus, 1);
    // The filter has to end by itself with an error, not be killed by a signal.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(splitLines(r.err).back(), c.message) << r.err;
    EXPECT_EQ(lineIndex(r.err, "PAGE: 1 1"), -1);
  }
}

// The 8-bit RGB counterpart of monoPage, at 3 bytes a dot. Such a page is sent once per copy,
// whereas a 1-bit page goes out once whatever its count.
TestPage colourPage(unsigned width, unsigned height, unsigned copies = 1) {
  return makePatternPage(makePageHeader(width, height, 8, CUPS_CSPACE_RGB, copies));
}

// A count beyond what CUPS allows (or a negative one read as unsigned) is
// refused before the page is announced or anything of it is sent; a later
// page's count ends the job after the pages before it.
TEST_F(JobLoopTest, CopyCountBeyondTheLimitIsRefusedBeforeAnythingIsSent) {
  struct CopiesCase {
    uint32_t copies;
    bool colour;
  };
  // The first value over the limit is tried at both depths. 0xFFFFFFFF and 0x80000000 turn
  // negative when read as signed, so a signed comparison with the limit would let them through.
  const CopiesCase cases[] = {{kMaxCopies + 1, false}, {kMaxCopies + 1, true}, {1735872513u, true},
                              {0xFFFFFFFFu, true},     {0xFFFFFFFFu, false},   {0x80000000u, true}};
  for (const CopiesCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.copies) + (c.colour ? " colour" : " mono"));
    const TestPage page = c.colour ? colourPage(64, 4, c.copies) : monoPage(64, 4, c.copies);
    const FilterResult r = runFilter(runOf({page}));
    EXPECT_EQ(r.exitStatus, 1);
    // A colour page is sent again for each copy, so a huge count that got through would keep the
    // run going until it timed out.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(splitLines(r.err).back(),
              "ERROR: Page 1 asks for " + std::to_string(c.copies) + " copies, more than the limit of 9999.")
        << r.err;
    EXPECT_EQ(r.err.find("PAGE:"), std::string::npos);
    EXPECT_TRUE(printingCommands(r.out).empty());
  }

  const FilterResult r = runFilter(runOf({colourPage(64, 4, 2), monoPage(64, 4, 0xFFFFFFFFu)}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(splitLines(r.err).back(), "ERROR: Page 2 asks for 4294967295 copies, more than the limit of 9999.");
  // -1 is how 4294967295 would look if the count were printed as a signed number.
  EXPECT_EQ(lineIndex(r.err, "PAGE: 2 -1"), -1);
  EXPECT_EQ(countLines(r.err, "PAGE: 1 2"), 1);
  int rasters = 0;  // the two copies of page 1, nothing of page 2
  for (const std::string& c : printingCommands(r.out)) rasters += c.rfind("raster ", 0) == 0;
  EXPECT_EQ(rasters, 2);
}

TEST_F(JobLoopTest, CopyCountAtTheLimitIsAccepted) {
  const FilterResult r = runFilter(runOf({monoPage(64, 4, kMaxCopies)}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(countLines(r.err, "PAGE: 1 9999"), 1);
  EXPECT_EQ(printingCommands(r.out).back(), "raster 8x4");  // a 1-bit page goes out once
}

// Colour order and space values outside libcups's enums are read as plain
// numbers and refused with the usual line (the sanitizer build stops on a
// load of such a value through the enum type).
TEST_F(JobLoopTest, UnknownColourOrderAndSpaceValuesAreRefused) {
  struct EnumCase {
    uint32_t order, space;
  };
  // libcups itself refuses colour spaces above 62; orders it takes as they are.
  const EnumCase cases[] = {{5, 3}, {99, 1}, {0xFFFFFFFFu, 3}, {3, 20}, {0, 40}};
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.order) + "/" + std::to_string(c.space));
    TestPage page = monoPage(64, 3);
    setRawHeaderField(page.header.cupsColorOrder, c.order);
    setRawHeaderField(page.header.cupsColorSpace, c.space);
    const FilterResult r = runFilter(runOf({page}));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.signal, 0);
    // The debug lines show these fields as signed and the error line as unsigned: order 0xFFFFFFFF
    // appears as -1 here and as 4294967295 in the final message.
    EXPECT_GE(lineIndex(r.err, "DEBUG: header cupsColorOrder -- " + std::to_string(static_cast<int>(c.order)) + "."), 0)
        << r.err;
    EXPECT_GE(lineIndex(r.err, "DEBUG: header cupsColorSpace -- " + std::to_string(static_cast<int>(c.space)) + "."),
              0);
    EXPECT_EQ(splitLines(r.err).back(), "ERROR: Unsupported colour order " + std::to_string(c.order) +
                                            " with colour space " + std::to_string(c.space) +
                                            "; only chunked K (3) or RGB (1) pages can be printed.")
        << r.err;
    EXPECT_TRUE(printingCommands(r.out).empty());
  }
}

// A header that libcups refuses after the first page, or one the stream
// cuts short, is no end of the job: the pages before it print and the job
// fails naming the lost page.
TEST_F(JobLoopTest, BadHeaderAfterTheFirstPageFailsTheJob) {
  TestPage zeroHeight = monoPage(64, 3);
  zeroHeight.header.cupsHeight = 0;
  // A page of no rows has no data, so the third page's header follows directly. That page is sound
  // but must not be printed either.
  zeroHeight.data.clear();
  TestPage badLine = colourPage(64, 3);  // 191 bytes: no whole number of 3-byte dots
  badLine.header.cupsBytesPerLine = 191;
  badLine.data.resize(191 * 3);
  const std::string refused =
      "ERROR: The raster header of page 2 is invalid (its sizes do not agree); page 2 and any after it were "
      "not printed.";
  struct BadHeaderCase {
    const char* name;
    std::vector<TestPage> pages;
    // For the short header this is 24 + 900: page 2's three rows of 8 bytes, then 900 bytes more,
    // so the stream stops inside its header.
    size_t cut;  // bytes dropped from the end of the stream
    std::string message;
  };
  const BadHeaderCase cases[] = {
      {"height 0", {monoPage(64, 3), zeroHeight, monoPage(64, 3)}, 0, refused},
      {"bytes per line", {monoPage(64, 3), badLine}, 0, refused},
      {"header cut short",
       {monoPage(64, 3), monoPage(64, 3)},
       24 + 900,
       "ERROR: The raster stream ends inside the header of page 2; page 2 was not printed."},
  };
  for (const BadHeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRun run = runOf(c.pages);
    run.stdinBytes.resize(run.stdinBytes.size() - c.cut);
    const FilterResult r = runFilter(run);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(splitLines(r.err).back(), c.message) << r.err;
    EXPECT_EQ(countLines(r.err, "INFO: Ready to print."), 0);
    EXPECT_EQ(lineIndex(r.err, "PAGE: 2 1"), -1);
    // Page 1 comes out whole and no second "init" follows: a bad header is noticed before anything
    // is sent for its page, unlike a page whose rows break off.
    EXPECT_EQ(printingCommands(r.out),
              (std::vector<std::string>{"init", "paper mode 0", "feed 16", "density 3", "align 1", "raster 8x3"}));
  }
}

}  // namespace
