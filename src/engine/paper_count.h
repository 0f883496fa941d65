// Paper left on the roll: what the bytes sent to the printer feed, and the
// roll they come off.
//
// PaperCounter reads the printer's command stream as it goes out (any
// pieces, commands split between them included) and counts the dot rows
// of paper it moves forward: every row of a raster picture (GS v 0), every
// unit of a feed (ESC J n: n rows), and the feed of a cut that feeds
// before it cuts (GS V m n, m 65/66/97/98/103/104: n rows). Nothing else
// moves paper in the printer's command set; the bytes of a picture are
// skipped, never read as commands. One thread at a time.
//
// PaperRoll is one printer's roll: its length and the paper fed since the
// last new roll, in micrometres, kept in a small text file. PaperTally
// holds a PaperRoll for the threads of one job or one printer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "printer/printer_sink.h"

class PaperCounter {
 public:
  // Reads the next bytes of the stream.
  void add(ByteSpan bytes);
  // Dot rows of paper moved forward since construction or reset().
  uint64_t rows() const { return rows_; }
  // Forgets the rows, not the place in the stream.
  void resetRows() { rows_ = 0; }

 private:
  enum class State {
    kByte,
    kEsc,
    kGs,
    kDle,
    kSyn,
    kSkip,
    kFeed,
    kRasterMode,
    kRasterHeader,
    kRasterData,
    kCutMode,
    kCutFeed
  };
  State state_ = State::kByte;
  uint64_t rows_ = 0;
  int skip_ = 0;                  // parameter bytes still to pass over (kSkip)
  unsigned char header_[5] = {};  // GS v 0: m xL xH yL yH
  int headerBytes_ = 0;
  uint64_t dataLeft_ = 0;  // bytes of the picture still to pass over
};

// Micrometres of `rows` dot rows at `dpi` dots per inch (rounded down).
inline uint64_t micrometresOfRows(uint64_t rows, int dpi) {
  return dpi > 0 ? rows * 25400u / static_cast<uint64_t>(dpi) : 0;
}

// A roll's usual length for paper `paperWidthMm` wide, in mm: 80 m for an
// 80 mm roll, 30 m for the narrower ones (57/58 mm rolls of 40-50 mm across).
int defaultRollLengthMm(int paperWidthMm);

// The level at or below which the paper counts as low: per cent left.
inline constexpr int kPaperLowPercent = 10;
// Longest roll length taken, mm (1 km).
inline constexpr int kMaxRollLengthMm = 1000000;

struct PaperRoll {
  int lengthMm = 0;     // roll length; 1..kMaxRollLengthMm
  uint64_t usedUm = 0;  // paper fed since the last new roll, micrometres
  // The printer last reported paper out (kept, so that a roll changed
  // between two jobs of a filter is still noticed).
  bool paperOut = false;
  // Per cent of the roll left, 0..100, rounded down (a used roll is 0).
  int percentLeft() const;
  // Millimetres left, 0 when used up.
  uint64_t mmLeft() const;
  bool low() const { return percentLeft() <= kPaperLowPercent; }
};

// Reads "roll-length-mm=N", "used-um=N" and "paper-out=0|1" lines from `path` into *roll,
// keeping its values for what is missing or malformed. False (and *roll
// unchanged) when the file cannot be read.
bool loadPaperRoll(const std::string& path, PaperRoll* roll);
// Writes the roll to `path` through a temporary file renamed over it, so a
// crash leaves the old file or the new, never half of one. False with
// errno set when it cannot be written.
bool savePaperRoll(const std::string& path, const PaperRoll& roll);

// One roll shared by the threads that print on it and watch its printer:
// the roll as last kept, and a PaperCounter on the bytes sent since. Every
// member takes the lock; any thread.
class PaperTally {
 public:
  // `dpi`: the printer's dots per inch down the paper.
  PaperTally(PaperRoll roll, int dpi) : kept_(roll), dpi_(dpi) {}
  // Bytes the printer took, in stream order.
  void addSent(ByteSpan bytes);
  // A new roll was put in: nothing used.
  void newRoll();
  void setLength(int lengthMm);
  // The roll now: the kept count plus the rows counted since (rounded down
  // to whole micrometres once, so no rounding piles up).
  PaperRoll roll() const;

  // Watches the printer's paper sensor: paper out, then paper present again,
  // is a new roll (returns true when this call noticed one).
  bool notePaper(bool paperOut);

 private:
  mutable std::mutex mutex_;
  PaperRoll kept_;
  PaperCounter counter_;
  int dpi_;
};
