// The printer's icon on the web pages and for IPP clients
// (printer-icons): a receipt printer with a receipt coming out of it,
// drawn here at PAPPL's three sizes, so that no image file has to be
// installed beside the program.
#pragma once

#include <cstdint>
#include <vector>

// The icon as `size` x `size` RGBA pixels (rows of 4 x size bytes; the
// background transparent). size >= 16. Pure.
std::vector<unsigned char> receiptPrinterIconPixels(int size);

// The same as a PNG file in memory; empty on failure. Pure.
std::vector<unsigned char> receiptPrinterIconPng(int size);

// PAPPL's icon sizes: small, medium, large (48, 128, 512 pixels).
inline constexpr int kIconSizes[3] = {48, 128, 512};
// The PNG of each size, made on first use and kept for the process. Any thread.
const std::vector<unsigned char>& receiptPrinterIcon(int index);
