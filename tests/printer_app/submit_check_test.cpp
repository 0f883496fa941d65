// The submit sub-command refuses documents the printers do not take before
// sending them; other command lines pass through to PAPPL.
#include "printer_app/submit_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each test gets a directory of its own under /tmp with five small files, made before the test and
// removed after it. The files hold only a few opening bytes each, so a verdict on them rests on
// those bytes or on the command line.
class SubmitCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rv-submit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    write("a.pdf", "%PDF-1.4\n");
    write("a.ps", "%!PS-Adobe-3.0\n");
    write("a.png", "\211PNG\r\n\032\n....");
    write("a.pwg", "RaS2PwgRaster");
    write("a.txt", "plain text goes to the printer as it is\n");
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  void write(const char* name, const char* text) {
    FILE* f = std::fopen(path(name).c_str(), "wb");
    std::fputs(text, f);
    std::fclose(f);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  // Builds the argument list as main receives it: the program name first, and a null pointer last
  // that the count leaves out. The strings are taken by value, so the pointers in argv stay good
  // until the call returns.
  int check(std::vector<std::string> args) {
    args.insert(args.begin(), "vantrel-printer-app");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return checkSubmittedFiles(static_cast<int>(args.size()), argv.data());
  }
  std::string dir_;
};

// Status 1 means refused and -1 means the command line goes on to PAPPL. One bad file is enough to
// refuse the lot, as with a.png beside a.ps. A document-format option outweighs the file's own
// bytes: a.png declared as PDF is refused, a.pdf declared as PNG passes.
TEST_F(SubmitCheck, FormatsTheyDoNotTakeAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"submit", "-d", "rv80", path("a.pdf")}, 1},
      {{"submit", path("a.png"), path("a.ps")}, 1},
      {{path("a.pdf")}, 1},  // files without a sub-command are submitted
      {{"submit", "-d", "rv80", path("a.png"), path("a.pwg"), path("a.txt")}, -1},
      {{"submit", "-o", "document-format=application/pdf", path("a.png")}, 1},
      {{"submit", "-o", "document-format=image/png", path("a.pdf")}, -1},  // typed by the user
      {{"submit", "-t", "a.pdf", path("a.png")}, -1},                      // an option's value is no file
      {{"submit", path("missing.pdf")}, -1},                               // left to PAPPL
      {{"add", "-d", "x", path("a.pdf")}, -1},
      {{"--help"}, -1},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(check(c.args), c.status);
  }
}

TEST(SubmitCheckFormats, TypedByTheirFirstBytes) {
  // The size is given apart from the bytes because UNIRAST ends in a zero byte that counts towards
  // its 8. Four bytes of RaS2 are too few to name a format.
  struct Case {
    const char* bytes;
    size_t size;
    const char* format;
    bool taken;
  } cases[] = {
      {"%PDF-1.7", 8, "application/pdf", false},   {"%!PS", 4, "application/postscript", false},
      {"\377\330\377\340", 4, "image/jpeg", true}, {"\377\330\377\000", 4, "", false},
      {"\211PNG", 4, "image/png", true},           {"RaS2PwgR", 8, "image/pwg-raster", true},
      {"UNIRAST\0", 8, "image/urf", true},         {"RaS2", 4, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string f = documentFormatOf(reinterpret_cast<const unsigned char*>(c.bytes), c.size);
    EXPECT_EQ(f, c.format);
    // An empty format means the bytes were not recognised, so there is no name to look up.
    if (!f.empty()) {
      EXPECT_EQ(formatTaken(f), c.taken);
    }
  }
  EXPECT_TRUE(formatTaken("application/vnd.vantrel-escpos"));
  EXPECT_TRUE(formatTaken("application/octet-stream"));
  EXPECT_FALSE(formatTaken("text/plain"));
}

}  // namespace
