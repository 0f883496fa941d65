// Nothing follows the job's final message.
#include "filter/job_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Points stderr at a temporary file, logs ordinary and final messages in turn, and expects the
// first final message to silence all that follow.
TEST(JobMessages, OnlyTheFirstFinalMessageAndNothingAfterIt) {
  char name[] = "/tmp/rv-messages-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(fd, 2);
  close(fd);

  jobMessage("DEBUG: before %d.\n", 1);
  finalMessage("ERROR: first %s.\n", "reason");
  jobMessage("DEBUG: after %d.\n", 2);
  finalMessage("INFO: second.\n");

  // Flushed before descriptor 2 is restored, so buffered text still lands in the file.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  unlink(name);
  EXPECT_EQ(text.str(), "DEBUG: before 1.\nERROR: first reason.\n");
}

}  // namespace
