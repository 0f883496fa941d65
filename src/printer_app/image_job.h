// PNG and JPEG jobs: the picture is decoded, scaled to the print head's
// width with its proportions kept (never turned: a landscape picture prints
// upright across the paper) and printed as one page through raster_job.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pappl/pappl.h>

// A decoded picture: RGB, 3 bytes per pixel, rows of 3 x width bytes.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Decode a PNG or JPEG file. Pictures over `maxPixels` pixels are refused.
// Return false with *error set on failure. Pure apart from reading the file.
bool readPngFile(const char* path, int64_t maxPixels, RgbPicture* picture, std::string* error);
bool readJpegFile(const char* path, int64_t maxPixels, RgbPicture* picture, std::string* error);

// The picture scaled bilinearly to `width` pixels across and
// round(height x width / picture.width) rows (at least 1). Pure.
RgbPicture scaleToWidth(const RgbPicture& picture, int width);

// PAPPL filter callbacks for "image/png" and "image/jpeg" into the printer's
// format. Job thread.
bool printPngJob(pappl_job_t* job, pappl_device_t* device, void* data);
bool printJpegJob(pappl_job_t* job, pappl_device_t* device, void* data);
