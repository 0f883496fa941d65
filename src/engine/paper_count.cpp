/*
 * Tracks how much paper is left on a roll. PaperCounter turns the outgoing bytes into dot rows,
 * PaperTally adds those rows to the usage it was given, and loadPaperRoll and savePaperRoll carry
 * that usage between runs. The counter must see the stream in order and without gaps, since a lost
 * byte would make it take picture data for commands or the reverse.
 */
#include "engine/paper_count.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

// A state machine whose whole position lives in members, so a command may be split anywhere
// between two calls. Apart from picture data, which is passed over in bulk, each step consumes one
// byte.
void PaperCounter::add(ByteSpan bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = bytes[i];
    switch (state_) {
      case State::kByte:
        ++i;
        if (b == 0x1B)
          state_ = State::kEsc;
        else if (b == 0x1D)
          state_ = State::kGs;
        else if (b == 0x10)
          state_ = State::kDle;
        else if (b == 0x16)
          state_ = State::kSyn;
        break;  // any other byte moves no paper
      case State::kEsc:
        ++i;
        // Set first, so a command without parameters, such as ESC @, ends here; the branches below
        // override it.
        state_ = State::kByte;
        if (b == 0x4A) {
          state_ = State::kFeed;
        } else if (b == 0x70) {  // ESC p m t1 t2
          skip_ = 3;
          state_ = State::kSkip;
        } else if (b == 0x61 || b == 0x01 || b == 0x05 || b == 0x03 || b == 0x06 || b == 0x64) {
          // These take one parameter byte. Without skipping it, a value such as 0x1B would be read
          // as the start of a new command.
          skip_ = 1;
          state_ = State::kSkip;
        }
        break;
      case State::kGs:
        ++i;
        state_ = State::kByte;
        if (b == 0x83) {
          skip_ = 1;
          state_ = State::kSkip;
        } else if (b == 0x76) {
          state_ = State::kRasterMode;
        } else if (b == 0x56) {
          state_ = State::kCutMode;
        }
        break;
      case State::kDle:
      case State::kSyn:
        // DLE EOT n, SYN EOT n: one more byte after EOT.
        ++i;
        if (b == 0x04) {
          skip_ = 1;
          state_ = State::kSkip;
        } else {
          state_ = State::kByte;
        }
        break;
      case State::kSkip:
        ++i;
        if (--skip_ <= 0) state_ = State::kByte;
        break;
      case State::kFeed:
        ++i;
        rows_ += b;
        state_ = State::kByte;
        break;
      case State::kRasterMode:  // the '0' of GS v 0
        ++i;
        if (b == 0x30) {
          headerBytes_ = 0;
          state_ = State::kRasterHeader;
        } else {
          state_ = State::kByte;
        }
        break;
      case State::kRasterHeader:
        ++i;
        header_[headerBytes_++] = b;
        if (headerBytes_ == 5) {
          // Both numbers are little-endian. The header 0, 72, 0, 232, 3 means 72 bytes per row and
          // 232 + 3 * 256 = 1000 rows, so 72000 data bytes follow.
          const uint64_t rowBytes = header_[1] | (header_[2] << 8);
          const uint64_t rowCount = header_[3] | (header_[4] << 8);
          // The rows count as soon as the header is complete, before their data has passed.
          rows_ += rowCount;
          dataLeft_ = rowBytes * rowCount;
          state_ = dataLeft_ > 0 ? State::kRasterData : State::kByte;
        }
        break;
      case State::kRasterData: {
        // Takes what this piece holds and leaves the rest for the next call: of 72000 bytes, a
        // piece with 4096 left leaves 67904.
        const uint64_t take = std::min<uint64_t>(dataLeft_, bytes.size() - i);
        i += static_cast<size_t>(take);
        dataLeft_ -= take;
        if (dataLeft_ == 0) state_ = State::kByte;
        break;
      }
      case State::kCutMode:
        ++i;
        // m 65/66 ('A'/'B'), 97/98, 103/104 take a feed byte n; 0/1/48/49 none.
        state_ = (b == 65 || b == 66 || b == 97 || b == 98 || b == 103 || b == 104) ? State::kCutFeed : State::kByte;
        break;
      case State::kCutFeed:
        ++i;
        rows_ += b;
        state_ = State::kByte;
        break;
    }
  }
}

int defaultRollLengthMm(int paperWidthMm) { return paperWidthMm >= 70 ? 80000 : 30000; }

int PaperRoll::percentLeft() const {
  if (lengthMm <= 0) return 0;
  const uint64_t lengthUm = static_cast<uint64_t>(lengthMm) * 1000u;
  // Must come before the subtraction, which is unsigned and would wrap to a huge remainder.
  if (usedUm >= lengthUm) return 0;
  // With 80000 mm and 79100000 um used, 900000 * 100 / 80000000 gives 1 per cent.
  return static_cast<int>((lengthUm - usedUm) * 100u / lengthUm);
}

uint64_t PaperRoll::mmLeft() const {
  const uint64_t lengthUm = static_cast<uint64_t>(std::max(lengthMm, 0)) * 1000u;
  return usedUm >= lengthUm ? 0 : (lengthUm - usedUm) / 1000u;
}

bool loadPaperRoll(const std::string& path, PaperRoll* roll) {
  std::ifstream in(path);
  if (!in) return false;
  // Parsing works on a copy of the caller's roll, so keys that are absent or skipped keep their
  // values. When a key is repeated, the last valid line wins.
  PaperRoll read = *roll;
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const char* text = line.c_str() + eq + 1;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Skips values with no digits, trailing characters or overflow. The minus sign needs its own
    // test because strtoull accepts "-5" and wraps it to a huge number.
    if (end == text || *end || errno || *text == '-') continue;
    if (key == "roll-length-mm" && value >= 1 && value <= kMaxRollLengthMm)
      read.lengthMm = static_cast<int>(value);
    else if (key == "used-um")
      read.usedUm = value;
    else if (key == "paper-out" && value <= 1)
      read.paperOut = value == 1;
  }
  *roll = read;
  return true;
}

bool savePaperRoll(const std::string& path, const PaperRoll& roll) {
  const std::string temporary = path + ".new";
  FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) return false;
  const bool written = std::fprintf(out, "roll-length-mm=%d\nused-um=%llu\npaper-out=%d\n", roll.lengthMm,
                                    static_cast<unsigned long long>(roll.usedUm), roll.paperOut ? 1 : 0) > 0;
  // Buffered text may not reach the disk until the close, so its result counts as much as that of
  // the write. The rename happens only after both succeeded.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved because unlink may overwrite errno; EIO stands in when no call had set one.
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved ? saved : EIO;
    return false;
  }
  return true;
}

void PaperTally::addSent(ByteSpan bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  counter_.add(bytes);
}

void PaperTally::newRoll() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Usage is the kept figure plus the counted rows, so both are cleared under one lock. The
  // counter keeps its place in the stream, and a roll changed in mid-picture does not turn the
  // remaining data into commands.
  kept_.usedUm = 0;
  counter_.resetRows();
}

void PaperTally::setLength(int lengthMm) {
  std::lock_guard<std::mutex> hold(mutex_);
  kept_.lengthMm = std::clamp(lengthMm, 1, kMaxRollLengthMm);
}

PaperRoll PaperTally::roll() const {
  std::lock_guard<std::mutex> hold(mutex_);
  PaperRoll now = kept_;
  // Works on a copy and leaves the counter alone, so repeated calls do not add the same rows
  // twice. At 203 dpi, 1000 rows add 25400000 / 203 = 125123 um.
  now.usedUm += micrometresOfRows(counter_.rows(), dpi_);
  return now;
}

bool PaperTally::notePaper(bool paperOut) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (paperOut) {
    kept_.paperOut = true;
    return false;
  }
  // Only the change from out to present counts as a new roll; repeated reports of either state
  // return false.
  if (!kept_.paperOut) return false;
  kept_.paperOut = false;
  // Cleared here rather than through newRoll, which would lock the same non-recursive mutex again.
  kept_.usedUm = 0;
  counter_.resetRows();
  return true;
}
