#include "engine/page_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "printer/commands.h"

namespace {

ByteSpan bufferBytes(const CommandBuffer& commands) {
  return ByteSpan(commands.data(), static_cast<size_t>(commands.size()));
}

// Sends the picture as raster images of at most rowsPerRasterImage rows.
EncodeResult sendRasterImages(EncoderContext& context, const PackedPicture& picture) {
  const int32_t perImage = rowsPerRasterImage(picture.rowBytes);
  const int32_t images = (picture.rows + perImage - 1) / perImage;
  const size_t rowBytes = static_cast<size_t>(picture.rowBytes);
  for (int32_t first = 0; first < picture.rows; first += perImage) {
    if (first > 0 && context.events.canceled()) return EncodeResult::kCanceled;
    const int32_t rows = std::min(perImage, picture.rows - first);
    if (images > 1)
      logEvent(context.events, "DEBUG: Raster image %d of %d: rows %d to %d.\n", first / perImage + 1, images, first,
               first + rows - 1);
    const Command header = rasterHeaderCommand(picture.rowBytes, rows);
    const ByteSpan data(picture.data + static_cast<size_t>(first) * rowBytes, static_cast<size_t>(rows) * rowBytes);
    if (!context.sink.send({header.span(), data})) return EncodeResult::kFailed;
  }
  return EncodeResult::kSent;
}

}  // namespace

EncodeResult encodeColourCopy(EncoderContext& context, const PackedPicture& picture, const PrintOptions& options) {
  if (rowsPerRasterImage(picture.rowBytes) == 0 || picture.rows < 0) return EncodeResult::kBadPicture;

  CommandBuffer& framing = context.commands;
  framing.clear();
  jobSetup(framing);
  setDensity(framing, options.density);
  setAlign(framing, options.alignment);
  const bool sent = context.sink.send({bufferBytes(framing)});
  framing.clear();
  if (!sent) return EncodeResult::kFailed;

  logEvent(context.events, "DEBUG: page lastHeight -- %d\n", picture.rows);
  const EncodeResult images = sendRasterImages(context, picture);
  if (images != EncodeResult::kSent) return images;

  if (options.afterFeed >= 0) {
    // The whole series, however long: this feed is not bound by the buffer.
    CommandBuffer feed(INT32_MAX);
    setStartFeed(feed, options.openingFeed);
    if (!context.sink.send({bufferBytes(feed)})) return EncodeResult::kFailed;
  }
  if (options.blankFeedUnits > 0 || options.cut != PaperCut::kNone) {
    CommandBuffer end(INT32_MAX);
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
  const int32_t bandRows =
      rowBytes == 0 ? picture.rows : static_cast<int32_t>(std::max<size_t>(1, kMonoBandBytes / rowBytes));
  const int32_t bands = picture.rows <= bandRows ? 1 : (picture.rows + bandRows - 1) / bandRows;

  CommandBuffer& framing = context.commands;
  const Command cut = paperCutCommand(options.cut);
  for (int32_t band = 0; band < bands; ++band) {
    if (band > 0 && context.events.canceled()) return EncodeResult::kCanceled;
    const int32_t first = band * bandRows;
    const int32_t rows = bands == 1 ? picture.rows : std::min(bandRows, picture.rows - first);
    if (bands > 1)
      logEvent(context.events, "DEBUG: 1-bit band %d of %d: rows %d to %d.\n", band + 1, bands, first,
               first + rows - 1);
    framing.clear();
    if (band == 0) {
      setPaperMode(framing, options.paperMode);
      setStartFeed(framing, options.openingFeed);
      setDensity(framing, options.density);
      setAlign(framing, options.alignment);
    }
    rasterheader(framing, picture.rowBytes, rows);
    const ByteSpan data(picture.data + static_cast<size_t>(first) * rowBytes, static_cast<size_t>(rows) * rowBytes);
    const bool last = band == bands - 1;
    const bool sent = last ? context.sink.send({bufferBytes(framing), data, cut.span()})
                           : context.sink.send({bufferBytes(framing), data});
    framing.clear();
    if (!sent) return EncodeResult::kFailed;
  }
  return EncodeResult::kSent;
}

void logEvent(EncoderEvents& events, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  events.log(line);
}

void errorEvent(EncoderEvents& events, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  events.error(line);
}
