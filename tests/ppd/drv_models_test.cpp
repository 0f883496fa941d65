// The printer descriptions' source (ppd/vantrel.drv) against the model
// table (printer/models.h): every model block has its row and every row its
// block, with the same names, device ID, printable width and page sizes.
// Page sizes are compared by their dimensions, not by their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "printer/models.h"

namespace {

struct DrvModel {
  std::string modelName, ppdFileName, nickName, deviceId, driver, manufacturer;
  int printableWidth = -1;
  double minWidth = -1, maxWidth = -1;
  std::vector<std::pair<double, double>> sizes;  // CustomMedia width and length, points
};

struct Drv {
  std::string manufacturer;
  int resolution = -1;
  std::vector<DrvModel> models;
};

// Reads the top-level settings and the model blocks ({ ... }) of a .drv.
Drv readDrv(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  static const std::regex kModelName(R"re(^\s*ModelName\s+"([^"]*)")re");
  static const std::regex kPcFileName(R"re(^\s*PCFileName\s+"([^"]*)")re");
  static const std::regex kAttribute(R"re(^\s*Attribute\s+(\S+)\s+"[^"]*"\s+"([^"]*)")re");
  static const std::regex kSize(R"re(^\s*(MinSize|MaxSize)\s+([0-9.]+)\s+([0-9.]+))re");
  static const std::regex kCustomMedia(R"re(^\s*\*?CustomMedia\s+"[^"]*"\s+([0-9.]+)\s+([0-9.]+))re");
  static const std::regex kManufacturer(R"re(^\s*Manufacturer\s+"([^"]*)")re");
  static const std::regex kResolution(R"re(^\s*Resolution\s+\S+\s+\d+\s+\d+\s+\d+\s+\d+\s+"(\d+)dpi)re");
  Drv drv;
  DrvModel* model = nullptr;
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(" \t\r") + 1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
    if (line.compare(first, std::string::npos, "{") == 0) {
      drv.models.emplace_back();
      model = &drv.models.back();
    } else if (line.compare(first, std::string::npos, "}") == 0) {
      model = nullptr;
    } else if (!model) {
      if (std::regex_search(line, m, kManufacturer)) drv.manufacturer = m[1];
      if (std::regex_search(line, m, kResolution)) drv.resolution = std::stoi(m[1]);
    } else if (std::regex_search(line, m, kModelName)) {
      model->modelName = m[1];
    } else if (std::regex_search(line, m, kPcFileName)) {
      model->ppdFileName = m[1];
    } else if (std::regex_search(line, m, kAttribute)) {
      if (m[1] == "NickName") model->nickName = m[2];
      if (m[1] == "1284DeviceID") model->deviceId = m[2];
      if (m[1] == "VantrelPrintableWidth") model->printableWidth = std::stoi(m[2]);
      if (m[1] == "VantrelModel") model->driver = m[2];
    } else if (std::regex_search(line, m, kManufacturer)) {
      model->manufacturer = m[1];
    } else if (std::regex_search(line, m, kSize)) {
      (m[1] == "MinSize" ? model->minWidth : model->maxWidth) = std::stod(m[2]);
    } else if (std::regex_search(line, m, kCustomMedia)) {
      model->sizes.emplace_back(std::stod(m[1]), std::stod(m[2]));
    }
  }
  return drv;
}

const Drv& shippedDrv() {
  static const Drv drv = readDrv(std::string(RV_SOURCE_DIR) + "/ppd/vantrel.drv");
  return drv;
}

TEST(DrvModels, EveryModelBlockHasItsRowAndEveryRowItsBlock) {
  std::vector<std::string> drvNames, tableNames;
  for (const DrvModel& m : shippedDrv().models) drvNames.push_back(m.modelName);
  for (const PrinterModel& m : printerModels()) tableNames.push_back(m.modelName);
  std::sort(drvNames.begin(), drvNames.end());
  std::sort(tableNames.begin(), tableNames.end());
  EXPECT_EQ(drvNames, tableNames);
}

TEST(DrvModels, EachBlockAgreesWithItsRow) {
  EXPECT_EQ(shippedDrv().manufacturer, "Vantrel");
  for (const PrinterModel& row : printerModels()) {
    SCOPED_TRACE(row.modelName);
    const auto block = std::find_if(shippedDrv().models.begin(), shippedDrv().models.end(),
                                    [&](const DrvModel& m) { return m.modelName == row.modelName; });
    ASSERT_NE(block, shippedDrv().models.end());
    EXPECT_EQ(shippedDrv().resolution, row.resolution);
    EXPECT_EQ(block->ppdFileName, row.ppdFileName);
    EXPECT_EQ(block->deviceId, row.deviceId);
    EXPECT_EQ(block->nickName.rfind(row.description, 0), 0u) << block->nickName;
    EXPECT_EQ(block->printableWidth, row.dots);
    // The filter follows the row a block names; a block naming none is one
    // of ours (our dialect, today's bytes). Other makers' models are listed
    // under "Generic".
    EXPECT_EQ(block->driver, row.generic ? row.driverName : "");
    EXPECT_EQ(block->manufacturer, row.generic ? "Generic" : "");

    // Every page is as wide as the printable width (points, as ppdc rounds
    // them: one decimal).
    const double width = printableWidthPoints(row);
    EXPECT_NEAR(block->minWidth, width, 0.06);
    EXPECT_NEAR(block->maxWidth, width, 0.06);
    std::vector<int> lengthsMm;
    for (const auto& [w, length] : block->sizes) {
      EXPECT_NEAR(w, width, 0.06) << "page of " << length << " pt";
      lengthsMm.push_back(static_cast<int>(std::lround(length * 25.4 / 72.0)));
      EXPECT_NEAR(length, lengthsMm.back() * 72.0 / 25.4, 0.06) << "page of " << length << " pt";
    }
    std::vector<int> expected(row.pageLengthsMm.begin(), row.pageLengthsMm.end());
    expected.insert(expected.end(), row.receiptLengthsMm.begin(), row.receiptLengthsMm.end());
    std::sort(lengthsMm.begin(), lengthsMm.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lengthsMm, expected);
  }
}

}  // namespace
