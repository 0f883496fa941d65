/*
 * Builds a complete gray PNG in memory: the signature, then an IHDR, an IDAT and an IEND chunk,
 * each framed by putChunk. The image data is gathered in a separate vector first, because a
 * chunk's length and checksum depend on its whole contents.
 */
#include "test_pictures.h"

#include <zlib.h>

#include <cstring>
#include <string>

namespace {

// Most significant byte first, as PNG requires: 576 (0x240) becomes 00 00 02 40.
void putBig32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// The CRC covers the type and the data but not the length, so `start` is taken after the length is
// written. Empty data, as for IEND, gives length 0 and a CRC over the four type bytes.
void putChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  putBig32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBig32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::vector<unsigned char> makeFlatPng(uint32_t width, uint32_t height, unsigned char gray) {
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  putBig32(header, width);
  putBig32(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit gray, deflate, no interlace
  putChunk(png, "IHDR", header);

  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit(&z, Z_BEST_COMPRESSION);
  // One filter byte, then one byte per pixel. Every scanline is equal, so this row is fed to
  // deflate `height` times.
  std::vector<unsigned char> row(static_cast<size_t>(width) + 1, gray);
  row[0] = 0;  // no filter
  std::vector<unsigned char> data, buffer(65536);
  // Each call offers the whole buffer again, so what deflate produced is the buffer size less
  // avail_out, possibly nothing.
  auto drain = [&](int flush) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    const int rc = deflate(&z, flush);
    data.insert(data.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    return rc;
  };
  for (uint32_t y = 0; y < height; ++y) {
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    while (z.avail_in > 0) drain(Z_NO_FLUSH);
  }
  // Z_FINISH may need several buffers, so it is repeated until zlib reports the stream's end;
  // drain itself appends the output.
  while (drain(Z_FINISH) != Z_STREAM_END) {
  }
  deflateEnd(&z);
  putChunk(png, "IDAT", data);
  putChunk(png, "IEND", {});
  return png;
}
