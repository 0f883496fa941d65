/*
 * Checks the image and raw dump functions by running them into a private temporary directory and
 * comparing the file names and bytes they leave there. The fixture redirects the global path and
 * clears the four global switches before a test body runs, and each test turns on what it needs.
 * Dump names contain the current second, so most name checks go through RunAndName, which accepts
 * the seconds around the call. The contents are then read back and compared with the BMP header
 * fields and the caller's bytes. Because path and the switches are process-wide, these tests
 * cannot run in parallel threads.
 */
#include "diag/debug_dump.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diag/trace_log.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Assembles a little-endian value, so bytes 46 00 00 00 give 70. The top byte is cast before its
// shift because a value of 0x80 or more shifted by 24 would not fit a signed int, as with the FF
// that ends a negative height. There is no bounds check: callers assert the file size first.
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Points the dump directory at a private temporary directory and turns
// every switch off; restores both afterwards, removing what was written.
class DebugDump : public testing::Test {
 protected:
  // The current path and switches are saved before they are changed, so tests in the same process
  // that rely on them see their old values again.
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/rv_dump_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::memcpy(savedPath_, path, sizeof path);
    std::snprintf(path, sizeof path, "%s", dir_.c_str());
    saved_[0] = nSaveLogData, saved_[1] = nSaveMiddleBmpData, saved_[2] = nSaveMainBmpData, saved_[3] = nSaveRawData;
    nSaveLogData = nSaveMiddleBmpData = nSaveMainBmpData = nSaveRawData = 0;
  }
  void TearDown() override {
    nSaveLogData = saved_[0], nSaveMiddleBmpData = saved_[1], nSaveMainBmpData = saved_[2], nSaveRawData = saved_[3];
    std::memcpy(path, savedPath_, sizeof path);
    // rmdir removes only an empty directory, so the files go first. Files() works from dir_, which
    // is why path can already be restored at this point. For a symbolic link, remove deletes the
    // link and not its target.
    for (const std::string& name : Files()) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }

  // Names come in directory order, which is unspecified, so callers either count them or look at a
  // single one. An unreadable directory gives an empty list.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }

  // A file that cannot be opened reads as empty, so callers notice it through their size or
  // content comparison.
  Bytes Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string TraceText() const {
    const Bytes b = Read("Print.log");
    return std::string(b.begin(), b.end());
  }

  // Runs `dump` and returns the single dump file's name, checking that it is
  // one of the names `expectedName` gives for the seconds around the call.
  template <typename Dump, typename Name>
  std::string RunAndName(Dump dump, Name expectedName) {
    // The dump takes its own time somewhere between these two readings. If the clock goes from 100
    // to 101 during the call, the names for both 100 and 101 are accepted.
    const std::time_t before = std::time(nullptr);
    dump();
    const std::time_t after = std::time(nullptr);
    std::vector<std::string> files;
    // The trace log shares the directory and appears when the log switch is on, so it is left out
    // of the count.
    for (const std::string& f : Files())
      if (f != "Print.log") files.push_back(f);
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return "";
    bool matched = false;
    for (std::time_t t = before; t <= after; ++t) matched = matched || files[0] == expectedName(t);
    EXPECT_TRUE(matched) << files[0] << " vs " << expectedName(before);
    return files[0];
  }

  // Recomputes the number in a dump's name: the first rand() after seeding with the second of the
  // dump. It reseeds the process-wide generator as a side effect.
  static int RandomFor(std::time_t t) {
    std::srand(static_cast<unsigned>(t));
    return std::rand();
  }

  std::string dir_;
  // Has to be at least as large as path, since SetUp copies sizeof path bytes into it.
  char savedPath_[256];
  int saved_[4];
};

TEST_F(DebugDump, NothingIsWrittenWithEverySwitchOff) {
  const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  saveOneBitBmpFileMain(data, 32, 2, 8, -1, 0);
  saveOneBitBmpFile(data, 32, 2, 8, 3, 1);
  save24BitBmpFile(data, 2, 1, 8, 4);
  save24BitBmpFile2(data, 2, 1, 8);
  SaveDataRaw(data, 8, 5);
  EXPECT_TRUE(Files().empty());
}

TEST_F(DebugDump, OneBitDumpOfThirtyTwoByTwo) {
  struct Case {
    const char* name;
    void (*dump)(const unsigned char*, int, int, int, int, int);
    int* sw;
    int tag;
  };
  // Each function is paired with the one switch that enables it, and the other switches stay off.
  // Tag -1 leaves the suffix out of the name, while 0 is an ordinary tag and gives "_0".
  const Case cases[] = {
      {"main, no tag", saveOneBitBmpFileMain, &nSaveMainBmpData, -1},
      {"main, tag 7", saveOneBitBmpFileMain, &nSaveMainBmpData, 7},
      {"middle, no tag", saveOneBitBmpFile, &nSaveMiddleBmpData, -1},
      {"middle, tag 0", saveOneBitBmpFile, &nSaveMiddleBmpData, 0},
  };
  const unsigned char data[8] = {0x0F, 0xF0, 0x00, 0xFF, 0x81, 0x42, 0x24, 0x18};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *c.sw = 1;
    const std::string file =
        RunAndName([&] { c.dump(data, 32, 2, 8, c.tag, 0); },
                   [&](std::time_t t) {
                     std::string n = "VtImageGrayedBinary_" + std::to_string(t) + "_" + std::to_string(RandomFor(t));
                     return n + (c.tag == -1 ? "" : "_" + std::to_string(c.tag)) + ".bmp";
                   });
    *c.sw = 0;
    const Bytes b = Read(file);
    // The size is 14 bytes of file header, 40 of info header, 8 of palette and 8 of pixels, so the
    // pixels start at 62.
    ASSERT_EQ(b.size(), 70u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), 70u);  // file size
    EXPECT_EQ(Le32(b, 6), 0u);   // reserved
    EXPECT_EQ(Le32(b, 10), 62u);
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), 32u);
    EXPECT_EQ(Le32(b, 22), 2u);
    EXPECT_EQ(Le16(b, 26), 1u);
    EXPECT_EQ(Le16(b, 28), 1u);
    EXPECT_EQ(Le32(b, 30), 0u);
    // Image size: 32 dots take 4 bytes a row, times 2 rows.
    EXPECT_EQ(Le32(b, 34), 8u);
    // The two resolution fields and the two colour counts are left at zero.
    for (size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(Le32(b, at), 0u) << at;
    // Palette entries are stored blue, green, red, reserved: bit 0 is black and bit 1 is white.
    EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 62), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(Bytes(b.begin() + 62, b.end()), Bytes(data, data + 8));
    std::remove((dir_ + "/" + file).c_str());
  }
}

// The complement must not be made in the caller's buffer, because the caller may still print from
// it. The data is compared after each function, so the second pass also starts from unchanged
// bytes.
TEST_F(DebugDump, InvertWritesTheComplementAndLeavesTheCallersData) {
  Bytes data = {0x0F, 0xF0};
  for (auto dump : {saveOneBitBmpFileMain, saveOneBitBmpFile}) {
    nSaveMainBmpData = nSaveMiddleBmpData = 1;
    const std::string file =
        RunAndName([&] { dump(data.data(), 8, 2, 2, 11, 1); },
                   [&](std::time_t t) {
                     return "VtImageGrayedBinary_" + std::to_string(t) + "_" + std::to_string(RandomFor(t)) + "_11.bmp";
                   });
    const Bytes b = Read(file);
    // The 2 data bytes follow the 62 header bytes directly: the given size decides how much is
    // written, and 1-byte rows are not padded to 4.
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(b[62], 0xF0);
    EXPECT_EQ(b[63], 0x0F);
    EXPECT_EQ(data, (Bytes{0x0F, 0xF0}));
    std::remove((dir_ + "/" + file).c_str());
  }
}

TEST_F(DebugDump, LargeInvertedDumpIsComplementedThroughout) {
  Bytes data(10000);
  // 31 is odd, so the low byte runs through all 256 values in every 256 positions, and a skipped
  // or repeated block would show up as a mismatch.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31);
  const Bytes original = data;
  nSaveMainBmpData = 1;
  const std::string file =
      RunAndName([&] { saveOneBitBmpFileMain(data.data(), 800, 100, 10000, 1, 1); },
                 [&](std::time_t t) {
                   return "VtImageGrayedBinary_" + std::to_string(t) + "_" + std::to_string(RandomFor(t)) + "_1.bmp";
                 });
  const Bytes b = Read(file);
  ASSERT_EQ(b.size(), 62u + 10000u);
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(b[62 + i], static_cast<unsigned char>(~original[i])) << i;
  EXPECT_EQ(data, original);
}

// The name depends on the second and the tag alone, since the random part is seeded from that
// second. Two dumps with equal tags therefore share a file, and the later one must replace it, not
// append: 62 + 4 = 66 bytes.
TEST_F(DebugDump, SecondDumpInTheSameSecondReplacesTheFirst) {
  nSaveMainBmpData = 1;
  const unsigned char first[4] = {1, 1, 1, 1};
  const unsigned char second[4] = {2, 2, 2, 2};
  // Retried when the clock ticks between the two calls.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Clears what an interrupted attempt left, which would otherwise break the count of one file.
    for (const std::string& f : Files()) std::remove((dir_ + "/" + f).c_str());
    const std::time_t t = std::time(nullptr);
    saveOneBitBmpFileMain(first, 32, 1, 4, 9, 0);
    saveOneBitBmpFileMain(second, 32, 1, 4, 9, 0);
    if (std::time(nullptr) != t) continue;
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    const Bytes b = Read(files[0]);
    ASSERT_EQ(b.size(), 66u);
    EXPECT_EQ(Bytes(b.begin() + 62, b.end()), Bytes(second, second + 4));
    return;
  }
  GTEST_SKIP() << "the clock ticked during every attempt";
}

TEST_F(DebugDump, TwentyFourBitDumps) {
  nSaveMainBmpData = 1;
  // Two rows of two pixels, 6 pixel bytes and 2 padding bytes each.
  const unsigned char data[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  struct Case {
    const char* name;
    bool topRowFirst;
  };
  for (const Case c : {Case{"bottom row first", false}, Case{"top row first", true}}) {
    SCOPED_TRACE(c.name);
    const std::string file = RunAndName(
        [&] {
          if (c.topRowFirst)
            save24BitBmpFile2(data, 2, 2, 16);
          else
            save24BitBmpFile(data, 2, 2, 16, 42);
        },
        [&](std::time_t t) {
          // The top-row-first variant takes no tag and puts "true" straight after the second,
          // without an underscore.
          return "VtImage24Bit_" + std::to_string(t) + (c.topRowFirst ? std::string("true") : "_42") + ".bmp";
        });
    const Bytes b = Read(file);
    // There is no palette at 24 bits, so pixels start at 14 + 40 = 54, and two padded rows of 8
    // bytes bring the file to 70.
    ASSERT_EQ(b.size(), 70u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), 70u);
    EXPECT_EQ(Le32(b, 10), 54u);
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), 2u);
    // A negative height tells BMP readers that the first stored row is the top one. The pixel
    // bytes are the same in both variants; the sign alone carries the row order.
    EXPECT_EQ(static_cast<int32_t>(Le32(b, 22)), c.topRowFirst ? -2 : 2);
    EXPECT_EQ(Le16(b, 26), 1u);
    EXPECT_EQ(Le16(b, 28), 24u);
    EXPECT_EQ(Le32(b, 30), 0u);
    EXPECT_EQ(Le32(b, 34), 16u);
    EXPECT_EQ(Bytes(b.begin() + 54, b.end()), Bytes(data, data + 16));
    std::remove((dir_ + "/" + file).c_str());
  }
}

TEST_F(DebugDump, TopRowFirstDumpStoresTheNegatedHeight) {
  nSaveMainBmpData = 1;
  // A row of 4 pixels is 12 bytes, already a multiple of 4, so no padding is needed.
  const Bytes data(12 * 10, 0x80);  // 4 pixels wide, 10 rows
  const std::string file = RunAndName([&] { save24BitBmpFile2(data.data(), 4, 10, 120); },
                                      [](std::time_t t) { return "VtImage24Bit_" + std::to_string(t) + "true.bmp"; });
  const Bytes b = Read(file);
  ASSERT_EQ(b.size(), 54u + 120u);
  EXPECT_EQ(static_cast<int32_t>(Le32(b, 22)), -10);
}

TEST_F(DebugDump, RawDump) {
  // The zero byte in the middle shows that the length comes from the size argument and not from a
  // terminator.
  const unsigned char data[5] = {0x1B, 0x40, 0x00, 0xFF, 0x0A};
  nSaveRawData = 1;
  SaveDataRaw(data, 0, 3);
  EXPECT_TRUE(Files().empty()) << "size 0 creates no file";
  SaveDataRaw(data, -4, 3);
  EXPECT_TRUE(Files().empty()) << "a negative size creates no file";
  const std::string file = RunAndName(
      [&] { SaveDataRaw(data, 5, 3); },
      [](std::time_t t) { return "PrintData_" + std::to_string(t) + "_" + std::to_string(RandomFor(t)) + "_3.raw"; });
  EXPECT_EQ(Read(file), Bytes(data, data + 5));
}

TEST_F(DebugDump, NegativeSizeWritesNothing) {
  const unsigned char data[4] = {};
  // Both image switches are on, so the missing files are due to the negative size and not to a
  // disabled dump.
  nSaveMainBmpData = nSaveMiddleBmpData = 1;
  saveOneBitBmpFileMain(data, 32, 1, -1, -1, 1);
  saveOneBitBmpFile(data, 32, 1, -1, -1, 0);
  save24BitBmpFile(data, 1, 1, -1, 0);
  save24BitBmpFile2(data, 1, 1, -1);
  EXPECT_TRUE(Files().empty());
}

TEST_F(DebugDump, MiddleDumpTracesEachStep) {
  nSaveMiddleBmpData = 1;
  nSaveLogData = 1;
  const unsigned char data[4] = {};
  for (int invert : {0, 1}) {
    SCOPED_TRACE(invert);
    // The log is appended to, so the first pass's lines would otherwise precede those of the
    // second.
    std::remove((dir_ + "/Print.log").c_str());
    const std::string file =
        RunAndName([&] { saveOneBitBmpFile(data, 32, 1, 4, 2, invert); },
                   [&](std::time_t t) {
                     return "VtImageGrayedBinary_" + std::to_string(t) + "_" + std::to_string(RandomFor(t)) + "_2.bmp";
                   });
    std::string want = "saveOneBitBmpFile mageFile!=NULL path =" + dir_ + "/" + file +
                       " \r\n"
                       "saveOneBitBmpFile wr FileHeader OK \r\n"
                       "saveOneBitBmpFile wr BmpInfoHeader OK \r\n"
                       "saveOneBitBmpFile wr RGBQuad OK \r\n";
    // The two pixel-writing lines are traced for the plain dump only; an inverted dump's trace
    // ends after the palette line.
    if (invert == 0) want += "saveOneBitBmpFile begin Wr pdata\r\nsaveOneBitBmpFile turnOver == 0 size=4\r\n";
    EXPECT_EQ(TraceText(), want);
    std::remove((dir_ + "/" + file).c_str());
  }
}

// A link planted at a dump's name (the directory is world-writable in use)
// is neither followed nor replaced; the dump is skipped.
TEST_F(DebugDump, PlantedLinkIsNotFollowed) {
  const std::string victim = dir_ + "/victim";
  { std::ofstream(victim) << "keep"; }
  // The log switch is on because the trace line checked at the end is how the skipped one-bit dump
  // reports itself.
  nSaveMainBmpData = nSaveMiddleBmpData = nSaveLogData = 1;
  // The names carry the second of the dump: links for every second of a
  // generous window, so that a slow machine still meets one.
  constexpr std::time_t kWindowSeconds = 120;
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> links;
  for (std::time_t t = now; t <= now + kWindowSeconds; ++t) {
    // The doubled slash names the same file as a single one.
    links.push_back(dir_ + "//VtImage24Bit_" + std::to_string(t) + "true.bmp");
    links.push_back(dir_ + "/VtImageGrayedBinary_" + std::to_string(t) + "_" + std::to_string(RandomFor(t)) + "_6.bmp");
  }
  for (const std::string& l : links) ASSERT_EQ(symlink(victim.c_str(), l.c_str()), 0) << l;

  const unsigned char data[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  save24BitBmpFile2(data, 4, 1, 12);
  saveOneBitBmpFile(data, 32, 1, 4, 6, 0);
  // Past the window a dump would meet no link and the checks below would prove nothing, so the
  // test fails here instead.
  ASSERT_LE(std::time(nullptr), now + kWindowSeconds) << "the dumps ran after the planted window";

  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
  for (const std::string& l : links) {
    struct stat st;
    // lstat examines the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat(l.c_str(), &st), 0) << l;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << l;
  }
  EXPECT_NE(TraceText().find("saveOneBitBmpFile mageFile=NULL  Wr One Bit file failed path =" + dir_ +
                             "/VtImageGrayedBinary_"),
            std::string::npos)
      << TraceText();
}

}  // namespace
