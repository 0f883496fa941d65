/*
 * Turns a packed picture into printer commands and passes them to the sink in pieces.
 * encodeColourCopy sends the setup, the raster images, and then any feeds and cut as separate
 * sends; encodeMonoPage puts the settings in front of the first band and the cut behind the last.
 * Both split the rows with bandHeights and pass the data through safeData. Both use
 * context.commands as scratch for framing bytes, so one context serves one page at a time.
 * kBadPicture is returned before anything is sent; kCanceled and kFailed can leave a page partly
 * sent.
 */
#include "engine/page_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "printer/commands.h"

namespace {

ByteSpan bufferBytes(const CommandBuffer& commands) {
  return ByteSpan(commands.data(), static_cast<size_t>(commands.size()));
}

// The heights of the raster images of a picture of `rows` rows, each at
// most `maxBytes` of data and within the dialect's limits.
std::vector<int32_t> bandHeights(int32_t rowBytes, int32_t rows, const PrinterDialect& dialect, int32_t maxBytes) {
  std::vector<int32_t> bands;
  for (int32_t left = rows; left > 0;) {
    // Each height must be at least 1 or this loop would not end. A picture without rows gives an
    // empty list.
    const int32_t band = rasterBandRows(rowBytes, left, dialect.maxRasterRows, maxBytes, dialect.avoidTrapHeights);
    bands.push_back(band);
    left -= band;
  }
  return bands;
}

// The data of one raster image as the printer may take it: itself, or a
// copy in `scratch` with real-time sequences made safe.
ByteSpan safeData(const PrinterDialect& dialect, ByteSpan data, std::vector<unsigned char>& scratch) {
  if (dialect.realtime != RealtimeInData::kMoveDots || !hasRealtimeSequence(data.data(), data.size())) return data;
  // The dots are moved in a copy because the same picture may be sent again for another copy. The
  // result points into scratch, so it must be sent before the next call overwrites it.
  scratch.assign(data.begin(), data.end());
  moveRealtimeDots(scratch.data(), scratch.size());
  return ByteSpan(scratch.data(), scratch.size());
}

// The density command of the dialect, appended to `framing`.
void appendDensity(CommandBuffer& framing, const PrinterDialect& dialect, int32_t density) {
  switch (dialect.density) {
    case DensityCommand::kGs83: setDensity(framing, density); break;
    case DensityCommand::kGsParenK: {
      const Command c = gsParenKDensityCommand(density);
      framing.append(c.bytes, c.size);
      break;
    }
    case DensityCommand::kNone: break;
  }
}

// Sends the picture as raster images within the dialect's limits.
EncodeResult sendRasterImages(EncoderContext& context, const PackedPicture& picture, const PrinterDialect& dialect) {
  const std::vector<int32_t> bands =
      bandHeights(picture.rowBytes, picture.rows, dialect, std::min(dialect.maxRasterBytes, kMaxRasterImageBytes));
  const int32_t images = static_cast<int32_t>(bands.size());
  const size_t rowBytes = static_cast<size_t>(picture.rowBytes);
  std::vector<unsigned char> scratch;
  int32_t first = 0;
  for (int32_t i = 0; i < images; ++i) {
    // Asked between images, so a cancel leaves the header and data of the image before it
    // complete.
    if (i > 0 && context.events.canceled()) return EncodeResult::kCanceled;
    const int32_t rows = bands[static_cast<size_t>(i)];
    if (images > 1)
      logEvent(context.events, "DEBUG: Raster image %d of %d: rows %d to %d.\n", i + 1, images, first,
               first + rows - 1);
    // The header announces exactly the rows that follow in the same send. With heights 1000 and
    // 500 the second image covers rows 1000 to 1499.
    const Command header = rasterHeaderCommand(picture.rowBytes, rows);
    const ByteSpan data = safeData(
        dialect, ByteSpan(picture.data + static_cast<size_t>(first) * rowBytes, static_cast<size_t>(rows) * rowBytes),
        scratch);
    if (!context.sink.send({header.span(), data})) return EncodeResult::kFailed;
    first += rows;
  }
  return EncodeResult::kSent;
}

}  // namespace

EncodeResult encodeColourCopy(EncoderContext& context, const PackedPicture& picture, const PrintOptions& options) {
  if (rowsPerRasterImage(picture.rowBytes) == 0 || picture.rows < 0) return EncodeResult::kBadPicture;

  CommandBuffer& framing = context.commands;
  framing.clear();
  jobSetup(framing);
  appendDensity(framing, options.dialect, options.density);
  setAlign(framing, options.alignment);
  const bool sent = context.sink.send({bufferBytes(framing)});
  // Cleared before the result is tested, so a failed send leaves no bytes behind in the shared
  // buffer.
  framing.clear();
  if (!sent) return EncodeResult::kFailed;

  logEvent(context.events, "DEBUG: page lastHeight -- %d\n", picture.rows);
  const EncodeResult images = sendRasterImages(context, picture, options.dialect);
  if (images != EncodeResult::kSent) return images;

  // Negative means no feed, while 0 turns it on; the length comes from openingFeed.
  if (options.afterFeed >= 0) {
    // The whole series, however long: this feed is not bound by the buffer.
    CommandBuffer feed(INT32_MAX);
    setStartFeed(feed, options.openingFeed);
    if (!context.sink.send({bufferBytes(feed)})) return EncodeResult::kFailed;
  }
  if (options.blankFeedUnits > 0 || options.cut != PaperCut::kNone) {
    CommandBuffer end(INT32_MAX);
    // The feed goes ahead of the cut in the same send. A command takes its count as an unsigned
    // char, so more than 255 units need several commands.
    if (options.blankFeedUnits > 0)
      forEachUnitFeedCommand(options.blankFeedUnits, [&end](unsigned char n) { skiplines(end, n); });
    const Command cut = paperCutCommand(options.cut);
    if (!context.sink.send({bufferBytes(end), cut.span()})) return EncodeResult::kFailed;
  }
  return EncodeResult::kSent;
}

EncodeResult encodeMonoPage(EncoderContext& context, const PackedPicture& picture, const PrintOptions& options) {
  if (picture.rowBytes < 0 || picture.rows < 0 || static_cast<uint32_t>(picture.rowBytes) > kMaxRasterBytesPerRow ||
      static_cast<uint32_t>(picture.rows) > kMaxRasterRows)
    return EncodeResult::kBadPicture;

  const size_t rowBytes = static_cast<size_t>(picture.rowBytes);
  const PrinterDialect& dialect = options.dialect;
  const std::vector<int32_t> heights =
      bandHeights(picture.rowBytes, picture.rows, dialect,
                  static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(dialect.maxRasterBytes), kMonoBandBytes)));
  // At least one pass, so a page without rows still sends its settings, a header for 0 rows and
  // the cut.
  const int32_t bands = std::max<int32_t>(1, static_cast<int32_t>(heights.size()));

  CommandBuffer& framing = context.commands;
  const Command cut = paperCutCommand(options.cut);
  std::vector<unsigned char> scratch;
  int32_t first = 0;
  for (int32_t band = 0; band < bands; ++band) {
    if (band > 0 && context.events.canceled()) return EncodeResult::kCanceled;
    const int32_t rows = heights.empty() ? 0 : heights[static_cast<size_t>(band)];
    if (bands > 1)
      logEvent(context.events, "DEBUG: 1-bit band %d of %d: rows %d to %d.\n", band + 1, bands, first,
               first + rows - 1);
    framing.clear();
    // Once per page: repeated for a later band, the start feed would come in the middle of the
    // picture.
    if (band == 0) {
      setPaperMode(framing, options.paperMode);
      setStartFeed(framing, options.openingFeed);
      appendDensity(framing, dialect, options.density);
      setAlign(framing, options.alignment);
    }
    rasterheader(framing, picture.rowBytes, rows);
    const ByteSpan data = safeData(
        dialect, ByteSpan(picture.data + static_cast<size_t>(first) * rowBytes, static_cast<size_t>(rows) * rowBytes),
        scratch);
    // The cut travels with the last band, so no cancel is acted on between the end of the picture
    // and the cut.
    const bool last = band == bands - 1;
    const bool sent = last ? context.sink.send({bufferBytes(framing), data, cut.span()})
                           : context.sink.send({bufferBytes(framing), data});
    framing.clear();
    if (!sent) return EncodeResult::kFailed;
    first += rows;
  }
  return EncodeResult::kSent;
}

// Formats like printf into a fixed line: text beyond 511 characters is cut off, its final newline
// included.
void logEvent(EncoderEvents& events, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  events.log(line);
}

// The same limit of 511 characters holds here, but the line goes to events.error.
void errorEvent(EncoderEvents& events, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  events.error(line);
}
