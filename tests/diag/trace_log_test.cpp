/*
 * Checks that the trace log writes its formatted text to Print.log under the global path when its
 * switch is on, and which existing files it accepts. The fixture gives each test an empty
 * directory; tests set the switch themselves and read the file back.
 */
#include "diag/trace_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class TraceLogTest : public ::testing::Test {
 protected:
  // The process id keeps concurrent runs apart, and clearing the directory first removes leftovers
  // of an earlier process with the same id.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rv-trace-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::snprintf(path, sizeof path, "%s", dir_.c_str());
    log_ = dir_ / "Print.log";
  }
  // The switch and path are global, so they are reset for the next test, which may rely on logging
  // being off.
  void TearDown() override {
    SetSaveLogDataFalg(0);
    path[0] = 0;
    fs::remove_all(dir_);
  }
  std::string read() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, log_;
};

TEST_F(TraceLogTest, OffByDefaultAndWritesNothing) {
  TraceLog("hello %d\r\n", 1);
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(TraceLogTest, AppendsExactlyTheFormattedTextInCallOrder) {
  { std::ofstream(log_) << "earlier\n"; }
  // The file already has a line, so the comparison also shows that logging appends and does not
  // truncate.
  SetSaveLogDataFalg(1);
  TraceLog("TrueCollorBitToOnebit GrayData==NULL\r\n");
  TraceLog("n=%d s=%s\r\n", 42, "x");
  EXPECT_EQ(read(), "earlier\nTrueCollorBitToOnebit GrayData==NULL\r\nn=42 s=x\r\n");
  SetSaveLogDataFalg(0);
  TraceLog("not written\r\n");
  EXPECT_EQ(read(), "earlier\nTrueCollorBitToOnebit GrayData==NULL\r\nn=42 s=x\r\n");
}

TEST_F(TraceLogTest, LongMessagesAreCutTo1023Characters) {
  SetSaveLogDataFalg(1);
  std::string longText(2000, 'a');
  TraceLog("%s", longText.c_str());
  EXPECT_EQ(read(), std::string(1023, 'a'));
}

TEST_F(TraceLogTest, NewLogIsOwnerOnlyAndAPlantedLinkIsNotFollowed) {
  SetSaveLogDataFalg(1);
  TraceLog("x\r\n");
  struct stat st;
  ASSERT_EQ(0, ::stat(log_.c_str(), &st));
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  fs::remove(log_);
  fs::path victim = dir_ / "victim";
  { std::ofstream(victim) << "keep"; }
  fs::create_symlink(victim, log_);
  TraceLog("attack\r\n");
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "keep");
}

TEST_F(TraceLogTest, AnExistingLogIsMadeOwnerOnlyAndAForeignOneIsLeftAlone) {
  SetSaveLogDataFalg(1);
  { std::ofstream(log_) << "old\n"; }
  ::chmod(log_.c_str(), 0644);
  TraceLog("x\r\n");
  struct stat st;
  ASSERT_EQ(0, ::stat(log_.c_str(), &st));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read(), "old\nx\r\n");

  // The permission check above has already run by now; only the part about another user's file is
  // skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "handing the file to another user needs root";
  ASSERT_EQ(0, ::chown(log_.c_str(), 65534, 65534));
  ::chmod(log_.c_str(), 0666);
  TraceLog("y\r\n");
  EXPECT_EQ(read(), "old\nx\r\n");
}

TEST_F(TraceLogTest, SwitchesAndPathHelpers) {
  SetSaveLogDataFalg(1);
  // Four different values show that each setter writes its own switch.
  SetSaveMiddleBmpDataFalg(2);
  SetSaveMainBmpDataFalg(3);
  SetSaveRawDataFalg(4);
  EXPECT_EQ(nSaveLogData, 1);
  EXPECT_EQ(nSaveMiddleBmpData, 2);
  EXPECT_EQ(nSaveMainBmpData, 3);
  EXPECT_EQ(nSaveRawData, 4);
  EXPECT_EQ(GetSaveLogDataFalg(), 0);
  EXPECT_EQ(GetSaveMiddleBmpDataFalg(), 0);
  EXPECT_EQ(GetSaveMainBmpDataFalg(), 0);
  EXPECT_EQ(GetSaveRawDataFalg(), 0);
  // TearDown resets the log switch alone, so the other three are cleared here.
  SetSaveMiddleBmpDataFalg(0);
  SetSaveMainBmpDataFalg(0);
  SetSaveRawDataFalg(0);

  // An empty path is filled with the default directory.
  path[0] = 0;
  EXPECT_TRUE(GetPath());
  EXPECT_STREQ(path, "/tmp");
  std::snprintf(path, sizeof path, "%s", dir_.c_str());
  EXPECT_TRUE(GetPath());
  EXPECT_STREQ(path, dir_.c_str());  // a filled path is kept
}

}  // namespace
