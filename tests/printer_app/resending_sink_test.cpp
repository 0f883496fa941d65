// The resending sink on a scripted connection: what each new connection
// receives after a break (the cut, then every receipt the printer may not
// have taken, from its start, then the rest), the wait that ends the job,
// and the bound of the kept bytes.
#include "printer_app/resending_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A printer whose connections break after a given number of bytes. Each
// connection's bytes are kept apart; a failed write keeps what the
// connection took before it broke.
class ScriptedPort : public PrinterPort {
 public:
  // breakAfter[i]: connection i takes this many bytes, then fails; a
  // connection past the list never fails. reconnects: how many new
  // connections can be had (-1: any number).
  ScriptedPort(std::vector<size_t> breakAfter, int reconnects = -1)
      : breakAfter_(std::move(breakAfter)), reconnectsLeft_(reconnects) {
    connections.emplace_back();
  }
  bool write(std::span<const ByteSpan> pieces) override {
    ++writes;
    Bytes& c = connections.back();
    const size_t index = connections.size() - 1;
    for (const ByteSpan& piece : pieces)
      for (unsigned char b : piece) {
        if (index < breakAfter_.size() && c.size() >= breakAfter_[index]) return false;
        c.push_back(b);
      }
    return true;
  }
  bool reconnect() override {
    ++reconnectCalls;
    if (reconnectsLeft_ == 0) return false;
    if (reconnectsLeft_ > 0) --reconnectsLeft_;
    connections.emplace_back();
    return true;
  }
  void receiptTooLargeToKeep(size_t limit) override { tooLarge.push_back(limit); }
  bool proveTaken() override {
    ++proofs;
    return answersProof;
  }
  void bytesNotKept() override { ++notKept; }

  std::vector<Bytes> connections;
  bool answersProof = true;  // the printer answers a status query
  int proofs = 0;
  int notKept = 0;
  std::vector<size_t> tooLarge;
  int reconnectCalls = 0;
  int writes = 0;

 private:
  std::vector<size_t> breakAfter_;
  int reconnectsLeft_;
};

// A receipt of n bytes, each its tag: easy to tell apart in a connection.
Bytes receipt(unsigned char tag, size_t n) { return Bytes(n, tag); }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

bool send(ResendingSink& sink, const Bytes& bytes) { return sink.send({ByteSpan(bytes.data(), bytes.size())}); }

const Bytes kCut = {0x1D, 0x56, 0x42, 0x00};

TEST(ResendingSink, ANewConnectionGetsTheCutThenEveryReceiptNotProvenTakenFromItsStart) {
  const Bytes a = receipt('a', 100), b = receipt('b', 100), c = receipt('c', 100);
  struct Case {
    const char* name;
    Bytes cut;            // the job's cut-away bytes
    bool caughtUpAfterA;  // the printer answered a query after receipt a
    size_t breakAfter;    // bytes the first connection takes
    Bytes second;         // what the second connection must hold
  };
  const Case cases[] = {
      {"break in b, a proven taken, cutting", kCut, true, 150, join({kCut, b, c})},
      {"break in b, a proven taken, no cut", {}, true, 150, join({b, c})},
      {"break in b, a not proven: a too", kCut, false, 150, join({kCut, a, b, c})},
      {"break at b's first byte", kCut, true, 100, join({kCut, b, c})},
      {"break in a", kCut, false, 30, join({kCut, a, b, c})},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    ScriptedPort port({t.breakAfter});
    ResendingSink sink(port, t.cut);
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, a));
    if (t.caughtUpAfterA) sink.printerCaughtUp();
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, b));
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, c));
    ASSERT_EQ(port.connections.size(), 2u);
    EXPECT_EQ(port.connections[0].size(), t.breakAfter);
    EXPECT_EQ(port.connections[1], t.second);
    EXPECT_EQ(sink.resends(), 1);
    EXPECT_EQ(sink.lostUnkept(), ResendJournal::Unkept::kNone);
  }
}

TEST(ResendingSink, ANewConnectionThatBreaksTooIsReplacedAndGetsEverythingAgain) {
  const Bytes a = receipt('a', 100);
  ScriptedPort port({40, 2});
  ResendingSink sink(port, kCut);
  sink.receiptBegins();
  ASSERT_TRUE(send(sink, a));
  ASSERT_EQ(port.connections.size(), 3u);
  EXPECT_EQ(port.connections[1], (Bytes{kCut[0], kCut[1]}));
  EXPECT_EQ(port.connections[2], join({kCut, a}));
  EXPECT_EQ(sink.resends(), 2);
}

TEST(ResendingSink, AWaitThatEndsWithoutAPrinterFailsTheJobAndEveryLaterWrite) {
  ScriptedPort port({10}, 0);
  ResendingSink sink(port, kCut);
  sink.receiptBegins();
  EXPECT_FALSE(send(sink, receipt('a', 100)));
  EXPECT_EQ(port.reconnectCalls, 1);
  const int writes = port.writes;
  EXPECT_FALSE(send(sink, receipt('b', 10)));
  EXPECT_EQ(port.writes, writes) << "nothing more goes to a printer that did not come back";
  EXPECT_EQ(sink.resends(), 0);
  EXPECT_EQ(sink.lostUnkept(), ResendJournal::Unkept::kNone);
}

TEST(ResendingSink, OverTheBoundTheOldestReceiptsGoAndOneTooLargeFailsRatherThanPrintCutShort) {
  // Bound 250: a, b, c of 100 each never proven taken; c's arrival lets a go.
  {
    ScriptedPort port({380});
    ResendingSink sink(port, {}, 250);
    for (unsigned char tag : {'a', 'b', 'c'}) {
      sink.receiptBegins();
      ASSERT_TRUE(send(sink, receipt(tag, 100)));
      EXPECT_LE(sink.journal().heldBytes(), 250u);
    }
    EXPECT_TRUE(port.tooLarge.empty());
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, receipt('d', 100)));  // breaks inside d, when c and d are kept
    ASSERT_EQ(port.connections.size(), 2u);
    EXPECT_EQ(port.connections[1], join({receipt('c', 100), receipt('d', 100)}));
  }
  // One receipt over the bound: said once, and a break in it fails the job
  // without waiting for the printer.
  {
    ScriptedPort port({380});
    ResendingSink sink(port, kCut, 250);
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, receipt('a', 200)));
    ASSERT_TRUE(send(sink, receipt('a', 100)));
    EXPECT_EQ(port.tooLarge, (std::vector<size_t>{250}));
    EXPECT_EQ(sink.journal().heldBytes(), 0u) << "the overflowed bytes are freed";
    EXPECT_FALSE(send(sink, receipt('a', 100)));
    EXPECT_EQ(sink.lostUnkept(), ResendJournal::Unkept::kTooLarge);
    EXPECT_EQ(port.reconnectCalls, 0);
    EXPECT_EQ(port.connections.size(), 1u);
  }
  // Once the printer has caught up, the next receipt is kept again.
  {
    ScriptedPort port({400});
    ResendingSink sink(port, {}, 250);
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, receipt('a', 300)));
    sink.printerCaughtUp();
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, receipt('b', 200)));
    ASSERT_EQ(port.connections.size(), 2u);
    EXPECT_EQ(port.connections[1], receipt('b', 200));
    EXPECT_EQ(sink.lostUnkept(), ResendJournal::Unkept::kNone);
  }
}

// The kept bytes live in the server's memory budget. When it has no room
// for more, the printer is asked to prove it took what is kept: with an
// answer the kept bytes go and the new ones are kept; without one they are
// sent unkept, said once, and a break then fails the job with that reason
// instead of printing the receipt cut short.
TEST(ResendingSink, KeptBytesTakeTheServersMemoryAndWithoutRoomWaitForTheProofOrFailOnABreak) {
  struct Case {
    bool answers;
    int notKept;
    bool breakFails;
    Bytes secondConnection;
  };
  const Case cases[] = {
      {true, 0, false, receipt('b', 100)},
      {false, 1, true, {}},
  };
  for (const Case& c : cases) {
    MemoryBudget budget(300);
    ASSERT_TRUE(budget.tryReserve(150));
    MemoryReservation others(budget, 150);  // other jobs' pages
    {
      ScriptedPort port({250});
      port.answersProof = c.answers;
      ResendingSink sink(port, {}, 1000, &budget);
      sink.receiptBegins();
      ASSERT_TRUE(send(sink, receipt('a', 100)));
      EXPECT_EQ(port.proofs, 0) << "room enough: no question";
      EXPECT_EQ(budget.used(), 150 + sink.journal().budgetedBytes());
      EXPECT_GE(sink.journal().budgetedBytes(), sink.journal().heldBytes());
      sink.receiptBegins();
      ASSERT_TRUE(send(sink, receipt('b', 100)));  // 200 kept would pass the 300
      EXPECT_EQ(port.proofs, 1) << c.answers;
      EXPECT_EQ(port.notKept, c.notKept) << c.answers;
      EXPECT_LE(budget.used(), 300u);
      EXPECT_EQ(send(sink, receipt('b', 100)), !c.breakFails) << c.answers;  // breaks at 250
      EXPECT_EQ(sink.lostUnkept(),
                c.breakFails ? ResendJournal::Unkept::kNoMemory : ResendJournal::Unkept::kNone);
      if (c.breakFails) {
        EXPECT_EQ(port.reconnectCalls, 0);
      } else {
        ASSERT_EQ(port.connections.size(), 2u);
        EXPECT_EQ(port.connections[1], c.secondConnection) << "what was proven taken is not sent again";
        EXPECT_EQ(port.proofs, 2) << "the last piece found no room either";
      }
    }
    EXPECT_EQ(budget.used(), 150u) << "the kept bytes' memory goes back with the sink";
  }
  // Room given beforehand (a page's share for its bytes) is used before the
  // budget is asked: a full budget then needs no proof.
  {
    MemoryBudget budget(400);
    ASSERT_TRUE(budget.tryReserve(200));
    MemoryReservation room(budget, 200);
    ScriptedPort port({});
    ResendingSink sink(port, {}, 1000, &budget);
    sink.offerRoom(std::move(room));
    ASSERT_TRUE(budget.tryReserve(200));
    MemoryReservation others(budget, 200);
    sink.receiptBegins();
    ASSERT_TRUE(send(sink, receipt('a', 150)));
    ASSERT_TRUE(send(sink, receipt('a', 50)));
    EXPECT_EQ(port.proofs, 0);
    EXPECT_EQ(port.notKept, 0);
    EXPECT_EQ(budget.used(), 400u);
  }
}

}  // namespace
