/*
 * Writes a PPD as text: fixed lines with a single page size, then the caller's extra lines, then
 * one PickOne group for each numeric option. defaultPpdOptions supplies a map that a caller can
 * alter before handing it to writeTestPpd. The map is ordered by keyword, so equal settings give
 * the same text whatever order they were set in.
 */
#include "test_ppd.h"

#include <cstdio>
#include <set>

PpdDefaults defaultPpdOptions() {
  return {{"MediaType", 0},      {"Density", 3},
          {"Openingfeed", 2},    {"Brightness", 0},
          {"Contrast", 0},       {"Imagealgorithm", 0},
          {"Threshold", 128},    {"HorizontalOffset", 0},
          {"VerticalOffset", 0}, {"Blackandwhiteinversion", 0},
          {"PaperCutMode", 0},   {"AfterFeed", 0}};
}

bool writeTestPpd(const std::string& path, const PpdDefaults& defaults, const std::string& extra) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(
      "*PPD-Adobe: \"4.3\"\n"
      "*FormatVersion: \"4.3\"\n"
      "*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n"
      "*PCFileName: \"RVTEST.PPD\"\n"
      "*Manufacturer: \"Test\"\n"
      "*Product: \"(Test Receipt)\"\n"
      "*ModelName: \"Test Receipt\"\n"
      "*ShortNickName: \"Test Receipt\"\n"
      "*NickName: \"Test Receipt\"\n"
      "*PSVersion: \"(3010.000) 0\"\n"
      "*LanguageLevel: \"3\"\n"
      "*ColorDevice: False\n"
      "*DefaultColorSpace: Gray\n"
      "*FileSystem: False\n"
      "*Throughput: \"1\"\n"
      "*TTRasterizer: Type42\n"
      "*cupsVersion: 2.4\n"
      "*cupsFilter: \"application/vnd.cups-raster 0 rastertovantrel\"\n"
      "*OpenUI *PageSize/Media Size: PickOne\n"
      "*OrderDependency: 10 AnySetup *PageSize\n"
      "*DefaultPageSize: X72MMY200MM\n"
      "*PageSize X72MMY200MM/72 x 200 mm: \"<</PageSize[204 567]/ImagingBBox null>>setpagedevice\"\n"
      "*CloseUI: *PageSize\n"
      "*DefaultImageableArea: X72MMY200MM\n"
      "*ImageableArea X72MMY200MM: \"0 0 204 567\"\n"
      "*DefaultPaperDimension: X72MMY200MM\n"
      "*PaperDimension X72MMY200MM: \"204 567\"\n",
      f);
  // Written with fputs, not as a format, so a percent sign in `extra` stays literal. The text must
  // bring its own line ends, or the first option's group would continue its last line.
  std::fputs(extra.c_str(), f);
  // Numbering starts above the 10 used by PageSize. An option left out takes no number, since the
  // skip comes before the increment.
  int order = 20;
  for (const auto& [keyword, value] : defaults) {
    if (value == -1) continue;
    // The set drops duplicates and sorts the choices: a default of 3 is already among the usual
    // ones and gives 17 choices, while 60 would be added as an eighteenth.
    std::set<int> choices = {value, 40, 100, 128, 255, 258};
    for (int c = -1; c <= 10; ++c) choices.insert(c);
    std::fprintf(f, "*OpenUI *%s/%s: PickOne\n", keyword.c_str(), keyword.c_str());
    std::fprintf(f, "*OrderDependency: %d AnySetup *%s\n", order++, keyword.c_str());
    std::fprintf(f, "*Default%s: %d\n", keyword.c_str(), value);
    for (int c : choices) std::fprintf(f, "*%s %d/%d: \"\"\n", keyword.c_str(), c, c);
    std::fprintf(f, "*CloseUI: *%s\n", keyword.c_str());
  }
  // fclose writes out what is still buffered, so an error in that last write makes the result
  // false.
  return std::fclose(f) == 0;
}
