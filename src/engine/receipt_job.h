// The receipt job: the one door through which a front end (the filter, the
// printer application) prints. A front end makes one ReceiptJob per job
// with the job's settings, a PrinterSink for the bytes, a PrinterLink for
// what the printer says and an EncoderEvents for the job's lines; it hands
// it the pages and calls finish() after the last one. Everything the
// printer receives for a page and for the job (drawer pulses, cuts, the
// pictures, their framing) is decided here, from the settings alone.
//
// One job thread calls a ReceiptJob; the sink, link and events must outlive
// it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "engine/page_encoder.h"
#include "engine/page_pipeline.h"
#include "printer/output_buffer.h"
#include "printer/printer_sink.h"
#include "printer/settings.h"

enum class PageResult {
  kPrinted,   // the page was sent (or, by design, nothing was to be sent)
  kFailed,    // the job must end with status 1; an "ERROR: " line was written
  kCanceled,  // the job was canceled while the page was under way
};

// What the printer answered to the status query after a colour copy.
enum class CopyAnswer {
  kAnswered,     // it answered: the copy was taken in
  kNotAnswered,  // no answer (none could be read, or none came in time); the job goes on
  kCanceled,     // the job was canceled while waiting
  kFailed,       // the query could not be sent; an "ERROR: " line was written
};

// How the job learns what the printer says. The front end owns the status
// reading; the job only asks.
class PrinterLink {
 public:
  virtual ~PrinterLink() = default;
  // Blocks until the printer may take the next picture. False when the job
  // was canceled or the printer can no longer be written to meanwhile.
  virtual bool waitUntilReady() = 0;
  // A colour copy's bytes are about to go out; copyAnswer follows them.
  virtual void copyBegins() = 0;
  // Asks the printer for its status after colour copy `copy` (0-based) of
  // `copies` and waits for its answer, within the link's own bounds.
  virtual CopyAnswer copyAnswer(int copy, int copies) = 0;
  // The page's copies are over, sent or not.
  virtual void copiesEnd() = 0;
  // A 1-bit page's bytes are about to go out; pageAnswer follows them.
  virtual void pageBegins() = 0;
  // After a 1-bit page: waits for the printer's next answer, after a pause
  // unless `quickCheck`. False when the job was canceled meanwhile.
  virtual bool pageAnswer(bool quickCheck) = 0;
};

// True when a 1-bit page of `rowBytes` bytes per row and `rows` rows can be
// announced in one raster image command (kMaxRasterBytesPerRow,
// kMaxRasterRows); otherwise writes an "ERROR: " line naming the value and
// its limit through events.error and returns false.
bool oneBitPageFitsRasterCommand(uint64_t rowBytes, uint32_t rows, EncoderEvents& events);

// A colour page through the page pipeline, ready to be sent any number of
// times. It owns its packed picture: `page.picture` points into `bits`, and
// stays valid when the record is moved. Not copyable.
struct PreparedColourPage {
  PackedPageBits bits;
  PreparedPage page{};
  // The bytes it holds (the packed picture's allocation).
  size_t heldBytes() const { return static_cast<size_t>(bits.capacity); }
};

// What a colour page of width x height dots holds at most while it is
// collected and prepared with these settings: the RGB page picture and what
// the page pipeline adds (colourPageWorkBytes); 0 for an empty size.
size_t colourPageNeedBytes(int32_t width, int32_t height, const ThermalSensitivitySettings& settings);

class ReceiptJob {
 public:
  // `settings` is copied; `commands` is scratch for the framing.
  ReceiptJob(const ThermalSensitivitySettings& settings, PrinterSink& sink, PrinterLink& link, EncoderEvents& events,
             CommandBuffer& commands);

  // An 8-bit page: the page picture (`height` rows of `width` dots, 3 bytes
  // per dot R, G, B, rows PagePictureStride(width) apart; changed in place)
  // through the page pipeline, then `copies` copies, each after the printer
  // is ready and followed by its status answer and timing lines. kFailed
  // after an "ERROR: " line when the page cannot be prepared or sent.
  PageResult printColourPage(unsigned char* pixels, int32_t width, int32_t height, int copies);

  // printColourPage in two steps, for a front end that sends a page's
  // copies at different times (collated copies of a job of several pages).
  // The page pipeline alone, on the page picture as printColourPage takes
  // it: *page then owns the packed picture. Sends nothing; false after an
  // "ERROR: " line, the page's copies then over for the link (copiesEnd).
  bool prepareColourPage(unsigned char* pixels, int32_t width, int32_t height, PreparedColourPage* page);
  // `copies` copies of a prepared page, each exactly as printColourPage
  // sends them (readiness wait, drawer pulse before the job's first
  // picture, the copy with its cut, the status answer); the page is only
  // read and may be sent again. Stops at the first failed or canceled copy.
  PageResult sendColourPage(const PreparedColourPage& page, int copies);

  // A 1-bit page of `rows` (a packed picture `pageWidth` dots wide, changed
  // in place by the head width and TrimBlank), sent once when the printer is
  // ready, in bands when long, then the printer's next answer awaited.
  PageResult printOneBitPage(const PageRows& rows, uint32_t pageWidth);

  // The end of a job whose pages were all sent: waits until the printer is
  // ready, then sends the cut of PaperCutMode 1 (partial) or 2 (full) and
  // the pulse of CashDrawer 2 or 4. False when the job was canceled or the
  // output failed meanwhile.
  bool finish();

  // The options that shape each page's command stream.
  PrintOptions printOptions() const;

 private:
  enum class CopyEnd { kSent, kCanceled, kFailed };
  CopyEnd sendCopy(int copy, int copies, const PreparedPage& page);
  bool beforeFirstPicture();
  bool pulseDrawer(int drawer);

  ThermalSensitivitySettings settings_;
  PrinterSink& sink_;
  PrinterLink& link_;
  EncoderEvents& events_;
  CommandBuffer& commands_;
  bool drawerPulsed_ = false;  // one pulse per job at most
};
