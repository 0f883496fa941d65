// Scaling of 24-bit pictures. Two methods, each kept byte for byte for the
// front end that prints with it:
// - f_Zoom and the scale-factor helpers: the filter's, by factors rounded
//   to hundredths, on page pictures (rows padded to 4 bytes), in single
//   precision;
// - RowScaler and scaleToWidth: the printer application's, to a size in
//   dots, pixel centres onto pixel centres, rows of 3 x width bytes, in
//   double precision; row by row or on a whole picture with the same bytes.
// Pure: any thread, each call on its own pictures.
#pragma once

#include <cstdint>
#include <vector>

// Returns a new malloc'ed picture (the caller frees it with free()) holding
// `src` (W x H pixels, rows ((24W + 31) / 32) x 4 bytes apart) scaled by fx
// and fy: w = trunc(fx x W), h = trunc(fy x H), rows ((24w + 31) / 32) x 4
// bytes apart, the row fill bytes 0. `bilinear` 0 samples the nearest pixel,
// any other value interpolates bilinearly. Stores w, h and 3 x w in *newW,
// *newH and *newRowBytes. `unused` is not read. A zero size gives an empty
// (non-null) block. When a size comes out negative or too large, or the
// block cannot be allocated, returns nullptr and stores 0 in the three places.
unsigned char* f_Zoom(const unsigned char* src, int W, int H, int unused, int* newW, int* newH, float fx, float fy,
                      int* newRowBytes, int bilinear);

// trunc(target / source x 100) / 100 in single precision: the ratio rounded
// down to hundredths (576 -> 384 gives 0.66). The two are the same.
float XzoomFactor(int source, int target);
float YzoomFactor(int source, int target);

// Factors that fit a picture of width x height into 1661 dots across and
// 176 dots less than its height: stores the smaller of
// trunc(1661 / width x 100) / 100 and trunc((height - 176) / height x 100) / 100
// in both *fx and *fy, so proportions are kept. Returns 0.
int zoomFactor(int width, int height, float* fx, float* fy);

// A picture of 3 bytes per pixel (R, G, B), rows of 3 x width bytes.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// The rows of a picture of width x height pixels scaled to `toWidth`
// across with its proportions kept: round(height x toWidth / width), at
// least 1. Width, height and toWidth must be positive and at most 2^31.
int64_t rowsScaledToWidth(int64_t width, int64_t height, int64_t toWidth);

// Scales rows given one after the other, bilinearly, pixel centres onto
// pixel centres with edges repeated, into `out` (outWidth x outHeight x 3
// bytes, not owned). The bytes are those of scaleToWidth; at most two input
// rows are held. One scaler per picture, on one thread.
class RowScaler {
 public:
  RowScaler(int inWidth, int inHeight, int outWidth, int outHeight, unsigned char* out);
  // Takes the next input row (3 x inWidth bytes); rows past inHeight are
  // ignored.
  void addRow(const unsigned char* row);

 private:
  void scaleRow(const unsigned char* row0, const unsigned char* row1, double wy, unsigned char* out) const;

  int inHeight_, outWidth_, outHeight_;
  unsigned char* out_;
  bool copy_;
  double sy_;
  std::vector<int> x0_, x1_;
  std::vector<double> wx_;
  std::vector<unsigned char> previous_, current_;
  int rowsIn_ = 0;
  int nextOut_ = 0;
};

// The picture scaled bilinearly (RowScaler) to `width` pixels across and
// rowsScaledToWidth rows; an empty picture when a size is not positive.
RgbPicture scaleToWidth(const RgbPicture& picture, int width);
