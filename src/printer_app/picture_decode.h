// PNG and JPEG pictures into the print head's width. The size is checked
// (input_limits.h) before any pixel is decoded; a JPEG picture is decoded
// row by row into the scaled picture (RowScaler, image/scale.h), a PNG picture (at most kMaxPngPixels)
// whole and then scaled. Pure apart from reading a file; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "image/scale.h"
#include "printer_app/input_limits.h"

// Where a picture's bytes are: a file (`path`) or memory (`data`, `size`).
struct PictureSource {
  const char* path = nullptr;
  const unsigned char* data = nullptr;
  size_t size = 0;
};

enum class PictureFormat { kPng, kJpeg };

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
