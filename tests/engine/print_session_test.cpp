/*
 * Fills one session with values a finished job could leave, calls reset(), then checks its command
 * buffer, flags, reply bytes, counters and fault time against a newly built session or plain zero
 * and false.
 */
#include "engine/print_session.h"

#include <gtest/gtest.h>

namespace {

// A session that a job left behind in every respect comes back as new.
TEST(PrintSession, ResetGivesTheStateOfANewJob) {
  PrintSession used;
  setDensity(used.commands, 3);
  used.endFeed.parameter = 0x40;
  used.isPrinting.store(true);
  used.isPrinterStatusOK.store(true);
  used.printerStatusUnknown.store(true);
  // Starts at 0x10 so that no byte is already 0; a byte that reset() left uncleared then fails the
  // check below.
  for (int i = 0; i < kStatusAnswerSize; ++i) used.copyReply[i] = static_cast<unsigned char>(0x10 + i);
  used.normalAnswers = 2;
  used.answersDecoded = 17;
  used.promptQuery = true;
  used.faultReported = true;
  used.faultAnswerTime = std::chrono::steady_clock::now();

  used.reset();

  const PrintSession fresh;
  EXPECT_EQ(used.commands.size(), 0);
  EXPECT_EQ(used.commands.capacity(), fresh.commands.capacity());
  EXPECT_EQ(used.endFeed.parameter, fresh.endFeed.parameter);
  EXPECT_EQ(used.isPrinting.load(), fresh.isPrinting.load());
  EXPECT_EQ(used.isPrinterStatusOK.load(), fresh.isPrinterStatusOK.load());
  EXPECT_EQ(used.printerStatusUnknown.load(), fresh.printerStatusUnknown.load());
  for (int i = 0; i < kStatusAnswerSize; ++i) EXPECT_EQ(used.copyReply[i], 0) << i;
  EXPECT_EQ(used.normalAnswers, 0);
  EXPECT_EQ(used.answersDecoded, 0u);
  EXPECT_FALSE(used.promptQuery);
  EXPECT_FALSE(used.faultReported);
  EXPECT_EQ(used.faultAnswerTime, fresh.faultAnswerTime);
  // Matching a new session proves only that the two agree; these lines pin the starting value, so
  // a shared default of true fails.
  EXPECT_FALSE(fresh.isPrinting.load());
  EXPECT_FALSE(fresh.isPrinterStatusOK.load());
}

}  // namespace
