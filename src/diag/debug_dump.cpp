#include "diag/debug_dump.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "diag/trace_log.h"

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPaletteBytes = 8;
constexpr int kNameBytes = 256;

void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// The 14-byte file header followed by the 40-byte information header.
struct BmpHeaders {
  unsigned char file[kFileHeaderBytes] = {};
  unsigned char info[kInfoHeaderBytes] = {};
};

BmpHeaders makeHeaders(int width, int height, int bitsPerPixel, int size) {
  const uint32_t dataOffset = kFileHeaderBytes + kInfoHeaderBytes + (bitsPerPixel == 1 ? kPaletteBytes : 0);
  BmpHeaders h;
  h.file[0] = 'B';
  h.file[1] = 'M';
  put32(h.file + 2, dataOffset + static_cast<uint32_t>(size));
  put32(h.file + 10, dataOffset);
  put32(h.info + 0, kInfoHeaderBytes);
  put32(h.info + 4, static_cast<uint32_t>(width));
  put32(h.info + 8, static_cast<uint32_t>(height));
  put16(h.info + 12, 1);
  put16(h.info + 14, static_cast<uint32_t>(bitsPerPixel));
  put32(h.info + 20, static_cast<uint32_t>(size));
  return h;
}

constexpr unsigned char kPalette[kPaletteBytes] = {0, 0, 0, 0, 255, 255, 255, 0};

// Writes `size` bytes of `data`, complemented when `invert` is set; the
// complement goes through a small buffer so the caller's data stays as it is
// and no allocation can fail.
void writeData(std::FILE* f, const unsigned char* data, int size, bool invert) {
  if (size <= 0 || data == nullptr) return;
  if (!invert) {
    std::fwrite(data, 1, static_cast<size_t>(size), f);
    return;
  }
  unsigned char chunk[4096];
  for (int done = 0; done < size;) {
    int n = size - done < static_cast<int>(sizeof chunk) ? size - done : static_cast<int>(sizeof chunk);
    for (int k = 0; k < n; ++k) chunk[k] = static_cast<unsigned char>(~data[done + k]);
    std::fwrite(chunk, 1, static_cast<size_t>(n), f);
    done += n;
  }
}

// Formats a dump file name into the 256-byte buffer; false when it does not
// fit (a cut name could land on another file).
bool formatName(char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool formatName(char* name, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(name, kNameBytes, format, ap);
  va_end(ap);
  return n >= 0 && n < kNameBytes;
}

// The next rand() value after seeding the generator with `now`.
// The names are defined by the C library's generator, which only the one
// thread that writes dumps uses (the writers are not thread-safe anyway).
int reseededRandom(std::time_t now) {
  std::srand(static_cast<unsigned>(now));
  return std::rand();  // NOLINT(concurrency-mt-unsafe): see above
}

// The 1-bit writers differ in their switch, the separator after the
// directory and the trace lines of the second.
void writeOneBit(const char* sep, bool traced, const unsigned char* data, int width, int height, int size, int tag,
                 int invert) {
  if (size < 0) return;
  GetPath();
  const std::time_t now = std::time(nullptr);
  const int number = reseededRandom(now);
  char name[kNameBytes];
  bool ok;
  if (tag == -1)
    ok = formatName(name, "%s%sVtImageGrayedBinary_%ld_%d.bmp", path, sep, static_cast<long>(now), number);
  else
    ok = formatName(name, "%s%sVtImageGrayedBinary_%ld_%d_%d.bmp", path, sep, static_cast<long>(now), number, tag);
  if (!ok) return;

  std::FILE* f = OpenDiagnosticFile(name, false);
  if (f == nullptr) {
    if (traced) TraceLog("saveOneBitBmpFile mageFile=NULL  Wr One Bit file failed path =%s \r\n", name);
    return;
  }
  if (traced) TraceLog("saveOneBitBmpFile mageFile!=NULL path =%s \r\n", name);
  BmpHeaders h = makeHeaders(width, height, 1, size);
  std::fwrite(h.file, 1, sizeof h.file, f);
  if (traced) TraceLog("saveOneBitBmpFile wr FileHeader OK \r\n");
  std::fwrite(h.info, 1, sizeof h.info, f);
  if (traced) TraceLog("saveOneBitBmpFile wr BmpInfoHeader OK \r\n");
  std::fwrite(kPalette, 1, sizeof kPalette, f);
  if (traced) TraceLog("saveOneBitBmpFile wr RGBQuad OK \r\n");
  if (invert != 0) {
    writeData(f, data, size, true);
  } else {
    if (traced) TraceLog("saveOneBitBmpFile begin Wr pdata\r\n");
    writeData(f, data, size, false);
    if (traced) TraceLog("saveOneBitBmpFile turnOver == 0 size=%d\r\n", size);
  }
  std::fclose(f);
}

void write24Bit(const char* name, const unsigned char* data, int width, int heightField, int size) {
  std::FILE* f = OpenDiagnosticFile(name, false);
  if (f == nullptr) return;
  BmpHeaders h = makeHeaders(width, heightField, 24, size);
  std::fwrite(h.file, 1, sizeof h.file, f);
  std::fwrite(h.info, 1, sizeof h.info, f);
  writeData(f, data, size, false);
  std::fclose(f);
}

}  // namespace

void saveOneBitBmpFileMain(const unsigned char* data, int width, int height, int size, int tag, int invert) {
  if (nSaveMainBmpData == 0) return;
  writeOneBit("//", false, data, width, height, size, tag, invert);
}

void saveOneBitBmpFile(const unsigned char* data, int width, int height, int size, int tag, int invert) {
  if (nSaveMiddleBmpData == 0) return;
  writeOneBit("/", true, data, width, height, size, tag, invert);
}

void save24BitBmpFile(const unsigned char* data, int width, int height, int size, int tag) {
  if (nSaveMainBmpData == 0 || size < 0) return;
  GetPath();
  char name[kNameBytes];
  if (!formatName(name, "%s//VtImage24Bit_%ld_%d.bmp", path, static_cast<long>(std::time(nullptr)), tag)) return;
  write24Bit(name, data, width, height, size);
}

void save24BitBmpFile2(const unsigned char* data, int width, int height, int size) {
  if (nSaveMainBmpData == 0 || size < 0) return;
  GetPath();
  char name[kNameBytes];
  if (!formatName(name, "%s//VtImage24Bit_%ldtrue.bmp", path, static_cast<long>(std::time(nullptr)))) return;
  // The negated height marks the rows as stored top row first.
  write24Bit(name, data, width, static_cast<int>(0u - static_cast<unsigned>(height)), size);
}

void SaveDataRaw(const unsigned char* data, int size, int tag) {
  if (size <= 0 || nSaveRawData == 0 || data == nullptr) return;
  GetPath();
  const std::time_t now = std::time(nullptr);
  const int number = reseededRandom(now);
  char name[kNameBytes];
  if (!formatName(name, "%s/PrintData_%ld_%d_%d.raw", path, static_cast<long>(now), number, tag)) return;
  std::FILE* f = OpenDiagnosticFile(name, false);
  if (f == nullptr) return;
  std::fwrite(data, 1, static_cast<size_t>(size), f);
  std::fclose(f);
}
