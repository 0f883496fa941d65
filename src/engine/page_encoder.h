// The page encoder: from a packed 1-bit picture to the printer's command
// stream, written through a PrinterSink.
//
// It reads no process-wide state: the caller passes the sink, the options of
// the job, a scratch command buffer and an EncoderEvents that takes the
// encoder's DEBUG lines and tells it when the job was canceled. Any thread
// may run it on its own context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "printer/commands.h"
#include "printer/models.h"
#include "printer/output_buffer.h"
#include "printer/printer_sink.h"

// The job's options that shape the command stream.
struct PrintOptions {
  int32_t density;      // GS 0x83 parameter; its low 8 bits are sent
  int32_t alignment;    // ESC a parameter: 0..2, any other value sends 1
  int32_t paperMode;    // 1-bit pages: ESC 1 2 for 3, ESC 1 1 for 4, else ESC 1 0
  int32_t openingFeed;  // steps (8 units each) of the feed series
  int32_t afterFeed;    // colour copies: the feed follows the picture when >= 0
  // Receipt options; the defaults keep the stream as it was without them.
  PaperCut cut = PaperCut::kNone;  // after each colour copy and each 1-bit page
  int32_t blankFeedUnits = 0;      // colour copies: fed after the feed, before the cut
  // What the printer speaks: the density command, the raster image limits
  // and the care for real-time sequences in picture data.
  PrinterDialect dialect = kVantrelDialect;
};

// What the encoder tells its caller and asks of it.
class EncoderEvents {
 public:
  virtual ~EncoderEvents() = default;
  // One DEBUG (or INFO, WARNING) line, newline included.
  virtual void log(const char* line) = 0;
  // The "ERROR: " line that ends the job, newline included. Unless a front
  // end says otherwise it is logged like any other line.
  virtual void error(const char* line) { log(line); }
  // True once the job was canceled; asked between two raster images.
  virtual bool canceled() = 0;
};

// A printf-style line (at most 511 bytes) through events.log or events.error.
void logEvent(EncoderEvents& events, const char* format, ...) __attribute__((format(printf, 2, 3)));
void errorEvent(EncoderEvents& events, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A packed picture: `rows` rows of `rowBytes` bytes at `data`, the leftmost
// dot in the most significant bit, 1 = a printed dot. Not owned.
struct PackedPicture {
  const unsigned char* data;
  int32_t rowBytes;
  int32_t rows;
};

struct EncoderContext {
  PrinterSink& sink;
  EncoderEvents& events;
  CommandBuffer& commands;  // scratch for the framing; emptied before and after use
};

enum class EncodeResult {
  kSent,        // every block was taken by the sink
  kCanceled,    // events.canceled() between two raster images; no image is left unfinished
  kFailed,      // the sink refused a block
  kBadPicture,  // the picture's size cannot be framed (see each function); nothing written
};

// One copy of an 8-bit page's picture: a block ESC @, density (the
// dialect's command, or none), alignment; the DEBUG line "page lastHeight";
// the picture as raster images of rasterBandRows rows within the dialect's
// limits (for ours rowsPerRasterImage(rowBytes)), each header announcing
// exactly the rows
// that follow it, one block per image (none for a picture of 0 rows); then,
// when afterFeed >= 0, the feed series of openingFeed steps as one block,
// however long; then a feed of blankFeedUnits (when above 0) and the cut
// (when any), one block. kBadPicture when rowBytes is not
// 1..kMaxRasterBytesPerRow or rows is negative.
EncodeResult encodeColourCopy(EncoderContext& context, const PackedPicture& picture, const PrintOptions& options);

// Most bytes of rows in one raster image of a 1-bit page. A cancel waits for
// the image under way: at a receipt printer's pace of about 120 kB/s, 256 KiB
// take some 2 s, where a whole page of up to 4.7 MB would take 40 s.
inline constexpr size_t kMonoBandBytes = 256 * 1024;

// A 1-bit page whose rows fit kMonoBandBytes as one block: paper mode, start
// feed of openingFeed steps, density, alignment, one raster image header
// (the framing, built in context.commands under its append rule) and the
// rows. A longer page goes out in bands of kMonoBandBytes / rowBytes rows,
// each a raster image announcing exactly its rows (for a dialect with
// smaller limits, bands within them: rasterBandRows), one block each, the
// framing with the first and the cut (when any) with the last; between two bands events.canceled() is asked and
// ends the page with kCanceled (no image is left unfinished), and each band
// logs "DEBUG: 1-bit band i of n: rows a to b.". kBadPicture when rowBytes or
// rows is negative or above kMaxRasterBytesPerRow/kMaxRasterRows. With
// RealtimeInData::kMoveDots each image's data goes out as moveRealtimeDots
// leaves it (the picture itself is not changed).
EncodeResult encodeMonoPage(EncoderContext& context, const PackedPicture& picture, const PrintOptions& options);
