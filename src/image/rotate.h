// Rotation of 24-bit pictures about their centre, and the placeholders that
// stand beside it for a rotation mode and a blank-space setting
// (the settings getRotationMode and getblankSpace).
#pragma once

// Returns a new malloc'ed picture (the caller frees it with free()) holding
// `src` (W x H pixels of 3 bytes, rows R bytes apart) turned by `angle`
// degrees clockwise as seen on the page, nW x nH pixels in rows of exactly
// 3 x nW bytes, with nW = trunc(W cos + H sin) and nH = trunc(H cos + W sin).
// Pixels whose source lies outside the picture get the bytes 0, 0, 255.
// `bilinear` 0 samples the nearest pixel, any other value interpolates.
// Stores nW, nH and 3 x nW in the three places. Angles 0..90 keep the whole
// picture. A zero size gives an empty (non-null) block. When a size comes out
// negative (beyond 90 degrees on a picture that is not square) or too large,
// or the block cannot be allocated, returns nullptr and stores 0 in the places.
unsigned char* f_Rotate(const unsigned char* src, int W, int H, int R, int angle, int* newW, int* newH,
                        int* newRowBytes, int bilinear);

// Placeholder with no effect.
void DoRotate();

// Returns `value` unchanged; the other two arguments are not read.
int DoBlankEmpty(int first, int second, int value);
