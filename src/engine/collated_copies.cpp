/*
 * Prints copy 1 of a page when it arrives and replays the kept pages for the later copies, with
 * their bytes charged to a budget. printPage prepares a page and hands it to printPreparedPage,
 * which reserves its bytes before sending and keeps it after its first copy went out. When the
 * budget refuses, sendPart flushes the kept pages through sendKeptCopies and the reservation is
 * tried again. After the last page the caller must call sendKeptCopies, because the destructor
 * frees kept pages without printing them.
 */
#include "engine/collated_copies.h"

#include <utility>

namespace {

// "64 MB", "12 kB": a size rounded up.
std::string sizeText(size_t bytes) {
  // Adding the divisor less one before the shift rounds up: 1025 bytes give 2 kB, and 1 MiB plus
  // one byte gives 2 MB.
  if (bytes >= (size_t{1} << 20)) return std::to_string((bytes + (size_t{1} << 20) - 1) >> 20) + " MB";
  return std::to_string((bytes + 1023) >> 10) + " kB";
}

}  // namespace

bool KeptPagesBudget::take(size_t bytes) {
  size_t used = used_.load();
  do {
    // Written as a subtraction so that no sum can overflow: with a limit of 100 and 30 bytes
    // asked, more than 70 in use refuses. A failed exchange reloads used, so the test runs again
    // on the fresh count.
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  if (server_ && !server_->tryReserve(bytes)) {
    used_.fetch_sub(bytes);
    return false;
  }
  return true;
}

void KeptPagesBudget::giveBack(size_t bytes) {
  used_.fetch_sub(bytes);
  if (server_) server_->release(bytes);
}

KeptPagesBudget& KeptPagesBudget::shared() {
  static KeptPagesBudget budget(kKeptPagesBudgetBytes);
  return budget;
}

CollatedCopies::CollatedCopies(ReceiptJob& job, int copies, EncoderEvents& events, KeptPagesBudget& budget)
    : job_(job), copies_(copies), events_(events), budget_(budget) {}

CollatedCopies::~CollatedCopies() { release(); }

void CollatedCopies::release() {
  // The pages go before their bytes are given back, so another job is not granted memory that is
  // still held. A second call gives back 0.
  kept_.clear();
  budget_.giveBack(keptBytes_);
  keptBytes_ = 0;
}

PageResult CollatedCopies::printPage(unsigned char* pixels, int32_t width, int32_t height) {
  note_.clear();
  pageKept_ = false;
  stoppedPage_ = stoppedCopy_ = 0;
  PreparedColourPage page;
  if (!job_.prepareColourPage(pixels, width, height, &page)) {
    ++pages_;
    return PageResult::kFailed;
  }
  return printPreparedPage(std::move(page));
}

PageResult CollatedCopies::printPreparedPage(PreparedColourPage page) {
  note_.clear();
  pageKept_ = false;
  stoppedPage_ = stoppedCopy_ = 0;
  const int number = ++pages_;

  const size_t bytes = page.heldBytes();
  bool room = budget_.take(bytes);
  if (!room && !kept_.empty()) {
    const PageResult sent = sendPart(number, "the kept pages may hold " + sizeText(budget_.limit()));
    if (sent != PageResult::kPrinted) return sent;
    room = budget_.take(bytes);
  }
  if (!room) {
    if (!note_.empty()) note_ += ' ';
    note_ += "Page " + std::to_string(number) + " (" + sizeText(bytes) +
             ") does not fit in the memory for collated copies: its " + std::to_string(copies_) +
             " copies were printed together.";
    const PageResult sent = job_.sendColourPage(page, copies_);
    if (sent != PageResult::kPrinted) stoppedPage_ = number;
    return sent;
  }
  const PageResult sent = job_.sendColourPage(page, 1);
  if (sent != PageResult::kPrinted) {
    // The page is not in kept_ yet, so release() would not return these bytes.
    budget_.giveBack(bytes);
    stoppedPage_ = number;
    stoppedCopy_ = 1;
    return sent;
  }
  kept_.push_back({number, std::move(page)});
  keptBytes_ += bytes;
  pageKept_ = true;
  return PageResult::kPrinted;
}

PageResult CollatedCopies::sendPart(int before, const std::string& why) {
  // Read before sendKeptCopies empties kept_; both callers make sure it is not empty.
  const int first = kept_.front().number;
  const int last = kept_.back().number;
  const PageResult sent = sendKeptCopies();
  if (sent != PageResult::kPrinted) return sent;
  const std::string done = first == last ? "page " + std::to_string(first) + " was printed with all its copies"
                                         : "pages " + std::to_string(first) + " to " + std::to_string(last) +
                                               " were printed with all their copies";
  note_ = "Too many pages to collate at once: " + done + " before page " + std::to_string(before) + " (" + why + ").";
  return sent;
}

PageResult CollatedCopies::makeRoom() {
  note_.clear();
  stoppedPage_ = stoppedCopy_ = 0;
  if (kept_.empty()) return PageResult::kPrinted;
  return sendPart(pages_ + 1, "the server's memory was in use by other jobs");
}

PageResult CollatedCopies::sendKeptCopies() {
  PageResult result = PageResult::kPrinted;
  // With 3 copies and pages 1 and 2 kept this sends 1, 2, 1, 2. The break leaves just the inner
  // loop; the test of result here ends the outer one.
  for (int copy = 2; copy <= copies_ && result == PageResult::kPrinted; ++copy) {
    for (const KeptPage& kept : kept_) {
      result = events_.canceled() ? PageResult::kCanceled : job_.sendColourPage(kept.page, 1);
      if (result != PageResult::kPrinted) {
        stoppedPage_ = kept.number;
        stoppedCopy_ = copy;
        break;
      }
    }
  }
  release();
  return result;
}
