// Scaling of 24-bit pictures (3 bytes per pixel, rows padded to 4 bytes)
// and the scale-factor helpers.
#pragma once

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
