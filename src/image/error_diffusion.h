// Error-diffusion binarizers and the diffusion core they share.
//
// A page picture is grayed into one float per pixel; pixels are then visited
// in raster order (every row left to right), set to 0 or 255 against a
// threshold, and the difference is handed on to not yet visited neighbours
// with the weights of a kernel. Only pixels whose whole kernel lies inside
// the picture (the kernel's window) pass their error on; all others drop it.
//
// The page binarizers keep only the rows a pixel can reach (at most three
// rows of floats) and pack each row as soon as it is visited; the four
// kernels below run with their taps fixed at compile time. Every routine
// here is reentrant: no global state is read or written; every setting comes
// in as an argument.
#pragma once

#include <cstddef>
#include <cstdint>

// One neighbour of the current pixel and its weight (dx to the right, dy down).
struct DiffusionTap {
  int32_t dx;
  int32_t dy;
  int32_t weight;
};

// A kernel: its taps (at most 16), whose weights add up to `divisor`. A share of an error
// e is e x weight / divisor, in double precision.
struct DiffusionKernel {
  const DiffusionTap* taps;
  int32_t tapCount;
  int32_t divisor;
};

extern const DiffusionKernel kFloydSteinbergKernel;  // 7, 3, 5, 1 sixteenths
extern const DiffusionKernel kBurkesKernel;          // thirty-seconds, two rows
extern const DiffusionKernel kSierraKernel;          // thirty-seconds, three rows
extern const DiffusionKernel kStuckiKernel;          // forty-seconds, three rows

// How far the kernel reaches left, right and down: a pixel (x, y) passes its
// error on when left <= x <= width - 1 - right and y <= height - 1 - below.
struct DiffusionReach {
  int32_t left;
  int32_t right;
  int32_t below;
};
DiffusionReach KernelReach(const DiffusionKernel& kernel);

// The dither-action factor: ditherAction x 0.01 limited to 0..1.
double DitherActionFactorOf(int32_t ditherAction);

// values[y * width + x] = RGB2Gray of pixel (x, y) of the page picture
// (rows PagePictureStride(width) apart), stored bytes 0, 1, 2 passed as the
// first, second and third channel value. Nothing for width or height <= 0.
void LoadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code, float* values);
void LoadGrayValues(int32_t width, int32_t height, const uint8_t* picture, int32_t code, int32_t* values);

// The diffusion pass over width x height values (gray values on entry):
// each pixel becomes exactly 0.0 (value <= threshold) or 255.0; inside the
// kernel's window its error (value - level, single precision) is added to
// each tap's neighbour as value + e x weight / divisor x factor, in double
// precision rounded to float. Values in between may leave 0..255.
void DiffuseErrors(float* values, int32_t width, int32_t height, const DiffusionKernel& kernel, uint8_t threshold,
                   double factor);

// Writes the two-level work picture: rows 0..height-1 hold the values
// truncated to bytes (callers pass 0/255 values), the height0 rows after
// them 255. grayData holds width x (height + height0) bytes.
void StoreTwoLevelPicture(const float* values, int32_t width, int32_t height, int32_t height0, uint8_t* grayData);
void StoreTwoLevelPicture(const int32_t* values, int32_t width, int32_t height, int32_t height0, uint8_t* grayData);

// What sets one binarizer of the family apart.
struct ErrorDiffusionMethod {
  const char* name;         // in the allocation-failure line
  const char* packingName;  // in the lines after packing
  const DiffusionKernel* kernel;
  int32_t fixedThreshold;     // 0..255, or -1: Otsu threshold of the page
  const char* thresholdLine;  // "DEBUG: " line with %d = threshold, or nullptr
  bool schedulerLog;          // the start, size and packing lines go to logLine, else to TraceLog
};

// The four page methods, for callers of RunErrorDiffusionWith.
extern const ErrorDiffusionMethod kFloydSteinberg7351Method;  // Otsu threshold, lines through logLine
extern const ErrorDiffusionMethod kBurkesMethod;              // cuts at 137
extern const ErrorDiffusionMethod kSierraMethod;
extern const ErrorDiffusionMethod kStuckiMethod;

// The whole binarizer for one method (the contract of the page binarizers,
// with the dither-action factor `factor` = DitherActionFactorOf): grays the page picture, diffuses, adds height0 white
// rows and packs them into DataBin with CreatDataBin. Returns true when packing succeeded. A missing picture, negative
// sizes, sizes that overflow or a failed allocation give false with *size = 0; a refused packing gives false with *size
// as CreatDataBin left it. Owns and frees its work buffers: for the four kernels above a window of (rows the kernel
// reaches + 1) x width floats and one row of width bytes; for any other kernel the whole picture of values and the
// two-level picture. Reads no setting; any thread may call it for its own pictures.
bool RunErrorDiffusionWith(const ErrorDiffusionMethod& method, double factor, int32_t width, int32_t height,
                           int32_t height0, const uint8_t* picture, int32_t code, uint8_t* DataBin, int32_t* size);
