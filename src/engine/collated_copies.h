// Collated copies of a job: copy 1 of every page as the pages come, then
// copy 2 of every page, and so on (1,2,3,1,2,3). Each page is prepared once
// (engine/receipt_job.h) and its packed picture kept until its last copy;
// every copy goes out as a copy of printColourPage does, cut and all. What
// the kept pages of all jobs hold together is bounded by a budget; a job
// that would go over it is collated in parts (see CollatedCopies::printPage).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/memory_budget.h"
#include "engine/receipt_job.h"

// The most bytes the kept pages of all jobs hold at once: 64 MiB, some 800
// receipt pages of 80 mm by 12 cm.
inline constexpr size_t kKeptPagesBudgetBytes = size_t{64} << 20;

// The bytes kept pages may hold, shared by the jobs that keep pages; with
// a `server` budget, kept bytes are taken from it as well. Any thread.
class KeptPagesBudget {
 public:
  explicit KeptPagesBudget(size_t limit, MemoryBudget* server = nullptr) : limit_(limit), server_(server) {}
  // Takes `bytes` when that many are left here and, without waiting, in
  // the server's budget; false (nothing taken) otherwise.
  bool take(size_t bytes);
  // Gives back bytes taken before.
  void giveBack(size_t bytes);
  size_t limit() const { return limit_; }
  size_t used() const { return used_.load(); }
  // The process's budget, of kKeptPagesBudgetBytes, on its own.
  static KeptPagesBudget& shared();

 private:
  const size_t limit_;
  MemoryBudget* const server_;
  std::atomic<size_t> used_{0};
};

// One job's collated copies through its receipt job, on the job's thread.
// Pages are numbered from 1 in the order printPage receives them. The job,
// the events and the budget must outlive it.
class CollatedCopies {
 public:
  // `copies` of every page (2 or more to be of use); `events` says when the
  // job was canceled.
  CollatedCopies(ReceiptJob& job, int copies, EncoderEvents& events, KeptPagesBudget& budget);
  // Frees the pages still kept (a job that failed or was canceled).
  ~CollatedCopies();
  CollatedCopies(const CollatedCopies&) = delete;
  CollatedCopies& operator=(const CollatedCopies&) = delete;

  // Prepares the next page (the page picture as printColourPage takes it),
  // sends its first copy and keeps it for the others. When the budget has
  // no room for it, the other copies of the pages kept so far are sent
  // first, so that they make a collated part of their own, and their room
  // is given back; a page that still finds no room is sent with all its
  // copies at once. note() then says so. kFailed or kCanceled when a copy
  // could not be sent (stoppedPage/stoppedCopy name it).
  PageResult printPage(unsigned char* pixels, int32_t width, int32_t height);
  // The same for a page the caller prepared (ReceiptJob::prepareColourPage),
  // so that it could free the page picture first.
  PageResult printPreparedPage(PreparedColourPage page);

  // Before waiting for memory for the next page: the other copies of the
  // pages kept so far go out now, as a collated part of their own, and
  // their room is given back (note() says so), so that a job never waits
  // while it holds kept pages. kPrinted when none are kept.
  PageResult makeRoom();

  // Copies 2 and on of the kept pages, copy by copy, each in page order;
  // then frees them. Stops before a copy once the job was canceled, and at
  // the first copy that fails.
  PageResult sendKeptCopies();

  // What the last printPage did beyond keeping the page, in a sentence for
  // the job's log and message; empty when nothing.
  const std::string& note() const { return note_; }
  // Whether the last printPage kept its page for the other copies.
  bool pageKept() const { return pageKept_; }
  // The page and copy (from 1) that did not go out, after kFailed or
  // kCanceled: page 0 when the page could not be prepared (its "ERROR: "
  // line says why), copy 0 when its copies went out together.
  int stoppedPage() const { return stoppedPage_; }
  int stoppedCopy() const { return stoppedCopy_; }
  // Pages kept now and the bytes they hold.
  size_t keptPages() const { return kept_.size(); }
  size_t keptBytes() const { return keptBytes_; }

 private:
  struct KeptPage {
    int number;
    PreparedColourPage page;
  };
  void release();
  PageResult sendPart(int before, const std::string& why);

  ReceiptJob& job_;
  const int copies_;
  EncoderEvents& events_;
  KeptPagesBudget& budget_;
  std::vector<KeptPage> kept_;
  size_t keptBytes_ = 0;
  int pages_ = 0;
  std::string note_;
  bool pageKept_ = false;
  int stoppedPage_ = 0;
  int stoppedCopy_ = 0;
};
