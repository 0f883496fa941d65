// Simulated printer, part 1: what the printer makes of the byte stream.
//
// feedPrinterStream parses the printer's command language incrementally
// (bytes may arrive in any pieces) into a list of command texts and the
// bitmap that would print:
//
//   "init"                 1B 40          "density N"     1D 83 N
//   "align N"              1B 61 N        "paper mode N"  1B 01 N
//   "feed N"               1B 4A N        "standby N"     1B 05 N
//   "raster XxY"           1D 76 30 00 xL xH yL yH + X*Y bytes (X bytes/row)
//   "raster XxY mode M"    the same with mode byte M != 0
//   "status query"         16 04 04       "dle status query"  10 04 04
//   "dle eot N"            10 04 N, N 1..3
//   "raster XxY garbled"   an image the dialect's limits make print garbage
//   "battery query"        10 04 05       "self test" / "button print"
//   "cut full" / "cut partial"            ESC i, ESC m; GS V m with m 0/48 (full)
//                                         or 1/49 (partial)
//   "cut full feed N" / "cut partial feed N"
//                                         GS V m n with m 65/97/103 (full) or
//                                         66/98/104 (partial): feed n rows, cut
//                                         (" feed N" only when n > 0)
//   "drawer D pulse A ms on, B ms off"    1B 70 m t1 t2: cash drawer D (1 for
//                                         m 0/48, 2 for m 1/49), t1, t2 in 2 ms
//   "zeros N"              a run of N zero bytes between commands
//   "unknown 0xNN"         any other byte, taken alone
//
// The bitmap: every raster row appended as printed (MSB = leftmost dot,
// 1 = dot), and N blank rows for "feed N". The simulated cutter sits at the
// print line: a cut falls after the rows printed and fed so far.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A cut of the paper after the first `row` rows of the bitmap.
struct StreamCut {
  size_t row;
  bool partial;  // a hinge is left in the middle of the paper
};

// A pulse on a cash drawer connector.
struct DrawerPulse {
  int drawer;  // 1 (connector pin 2) or 2 (pin 5)
  int onMs;    // 2 ms units as sent, in ms
  int offMs;
  size_t row;  // rows of the bitmap before the pulse
};

// How a printer of another maker reads the stream (all off: ours).
struct StreamDialect {
  // Acts on DLE EOT n, DLE ENQ n and DLE DC4 n found inside picture data,
  // as many printers do: a DLE EOT is answered (onDleEot) mid-picture.
  bool realtimeInPictures = false;
  // Raster images taller than this print garbage; 0: no limit.
  int maxRasterRows = 0;
  // Raster images of 64, 128, 256, 512 rows or a multiple of 48 print
  // garbage, as some firmware does.
  bool garblesTrapHeights = false;
};

struct PrinterStream {
  StreamDialect dialect;                         // set before the first byte
  std::vector<unsigned char> bytes;              // everything received
  size_t parsed = 0;                             // bytes consumed by complete commands
  std::vector<std::string> commands;             // texts of the complete commands
  std::vector<size_t> offsets;                   // offset in `bytes` of each command
  std::vector<std::vector<unsigned char>> rows;  // printed rows, packed; blank rows empty
  size_t widthBytes = 0;                         // widest row seen
  int statusQueries = 0;                         // "status query" commands seen
  int pictures = 0;                              // "raster" commands seen
  std::vector<StreamCut> cuts;                   // in stream order
  std::vector<DrawerPulse> drawerPulses;         // in stream order
  int dleEotQueries = 0;                         // DLE EOT n commands seen between commands
  // Real-time commands the printer acted on inside picture data (with
  // dialect.realtimeInPictures), e.g. "DLE EOT 1 in picture 3".
  std::vector<std::string> realtimeInPictures;
  int garbledPictures = 0;  // raster images printed as garbage (dialect limits)
};

// Appends data[0..count-1] and parses every command now complete. Calls
// onStatusQuery (if set) once for each 16 04 04 as soon as it is parsed,
// and onDleEot(n) for each DLE EOT n (10 04 n, n 1..4; "dle eot N", the
// text of n 4 is "dle status query"), also for one inside picture data
// when the dialect acts on those.
void feedPrinterStream(PrinterStream& stream, const unsigned char* data, size_t count,
                       const std::function<void()>& onStatusQuery = {}, const std::function<void(int)>& onDleEot = {});

// Parses a whole stream at once.
PrinterStream parsePrinterStream(const std::vector<unsigned char>& bytes);

// The bytes of every command except those whose text is `skip`, in order
// (for example the stream without the monitor's "status query" commands).
std::vector<unsigned char> bytesWithout(const PrinterStream& stream, const std::string& skip);

// "" when the stream ends on a command boundary; otherwise a description of
// the command left incomplete, e.g. "raster 72x100: 512 of 7200 bytes".
std::string unfinishedCommand(const PrinterStream& stream);

// The commands joined by ", ", e.g. "init, density 4, raster 72x1120".
std::string commandSummary(const PrinterStream& stream);

// Rows of the red mark that writeBitmapPng inserts for each cut.
inline constexpr size_t kCutMarkRows = 2;

// Writes the printed bitmap as a PNG with widthBytes * 8 columns: dots
// black, paper white, and each cut drawn as kCutMarkRows red rows inserted
// where it fell: a full cut solid, a partial cut dashed with its uncut
// hinge in the middle. Returns false when the file cannot be written or
// nothing was printed.
bool writeBitmapPng(const PrinterStream& stream, const std::string& path);
