// PNG and JPEG pictures into the print head's width. The size is checked
// (input_limits.h) before any pixel is decoded; a JPEG picture is decoded
// row by row into the scaled picture, a PNG picture (at most kMaxPngPixels)
// whole and then scaled. Pure apart from reading a file; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printer_app/input_limits.h"

// A decoded picture: RGB, 3 bytes per pixel, rows of 3 x width bytes.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Where a picture's bytes are: a file (`path`) or memory (`data`, `size`).
struct PictureSource {
  const char* path = nullptr;
  const unsigned char* data = nullptr;
  size_t size = 0;
};

enum class PictureFormat { kPng, kJpeg };

// Scales rows given one after the other, bilinearly, pixel centres onto
// pixel centres with edges repeated, into `out` (outWidth x outHeight x 3
// bytes, not owned). The bytes are those of scaleToWidth; at most two input
// rows are held.
class RowScaler {
 public:
  RowScaler(int inWidth, int inHeight, int outWidth, int outHeight, unsigned char* out);
  // Takes the next input row (3 x inWidth bytes).
  void addRow(const unsigned char* row);

 private:
  void scaleRow(const unsigned char* row0, const unsigned char* row1, double wy, unsigned char* out) const;

  int inWidth_, inHeight_, outWidth_, outHeight_;
  unsigned char* out_;
  bool copy_;
  double sy_;
  std::vector<int> x0_, x1_;
  std::vector<double> wx_;
  std::vector<unsigned char> previous_, current_;
  int rowsIn_ = 0;
  int nextOut_ = 0;
};

// Decodes the picture scaled to limits.dots across and round(height x dots
// / width) rows (fitPicture), transparent parts white. False with *fault
// and *error set when it is refused or cannot be decoded; *picture is then
// empty.
bool decodePicture(PictureFormat format, const PictureSource& source, const InputLimits& limits, RgbPicture* picture,
                   InputFault* fault, std::string* error);

// Told, once the picture's size is known and before a pixel is decoded, the
// bytes decoding holds at most (`decodeBytes`: the picture as decoded and
// as scaled) and the scaled picture's size; false stops the decode, the
// hook having set *fault and *error.
using BeforeDecode =
    std::function<bool(size_t decodeBytes, int outWidth, int outHeight, InputFault* fault, std::string* error)>;
// decodePicture with that hook (empty: none).
bool decodePicture(PictureFormat format, const PictureSource& source, const InputLimits& limits, RgbPicture* picture,
                   InputFault* fault, std::string* error, const BeforeDecode& beforeDecode);
