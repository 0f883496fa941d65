// The options of the printer descriptions' source (ppd/vantrel.drv) as the
// tests read them: each option's choice codes in the order listed and its
// default. Header-only, for the test programs of several folders.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

struct DrvOption {
  std::vector<int> codes;
  bool hasDefault = false;
  int defaultCode = 0;
};

// Options of the .drv source: `Option "Keyword/Label" ...` followed by its
// `Choice "code/label"` lines, the default one marked with '*'.
inline std::map<std::string, DrvOption> readDrvOptions(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  const std::regex option(R"(^\s*Option\s+"([^/"]+)[/"])");
  const std::regex choice(R"(^\s*(\*?)Choice\s+"([^/"]+)[/"])");
  std::map<std::string, DrvOption> options;
  std::string current;
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, option)) {
      current = m[1];
      options[current];
    } else if (!current.empty() && std::regex_search(line, m, choice)) {
      // A keyword that is not a whole number reads as INT_MIN, which no
      // option of the table accepts.
      const std::string keyword = m[2];
      char* end = nullptr;
      const long value = std::strtol(keyword.c_str(), &end, 10);
      const int code = end != keyword.c_str() && *end == '\0' ? static_cast<int>(value) : INT_MIN;
      options[current].codes.push_back(code);
      if (m[1] == "*") {
        EXPECT_FALSE(options[current].hasDefault) << current << " has two defaults";
        options[current].hasDefault = true;
        options[current].defaultCode = code;
      }
    } else if (line.find_first_not_of(" \t") != std::string::npos && line.find("//") != 0) {
      current.clear();
    }
  }
  return options;
}

inline std::string shippedDrvPath() { return std::string(RV_SOURCE_DIR) + "/ppd/vantrel.drv"; }
