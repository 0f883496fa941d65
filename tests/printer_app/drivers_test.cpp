// Drivers: the printers' data as PAPPL needs it (one resolution, the same
// margins on every medium, defaults set), and USB discovery by device ID.
#include "printer_app/drivers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Drivers, DeviceIdsChooseTheirDriver) {
  struct Case {
    const char* id;
    const char* driver;  // nullptr: not ours
  } cases[] = {
      {"MFG:Vantrel;MDL:TP80;CMD:ESC/POS;", "vantrel_tp80"},
      {"MFG:Vantrel;MDL:TP58;CMD:ESC/POS;", "vantrel_tp58"},
      {"MANUFACTURER:Other;MODEL:POS-58;COMMAND SET:ESC/POS;", "escpos_58"},
      {"MFG:Other;MDL:Receipt80;CMD:ESCPOS,PNG;", "escpos_80"},
      {"MFG:EPSON;MDL:TM-T20II;CMD:ESC/POS;", "escpos_80"},  // another maker's: the generic model
      {"MFG:EPSON;MDL:TM-T88V;CMD:ESC/POS;", "escpos_72"},   // the generic model of its 512-dot head
      {"MFG:HP;MDL:LaserJet;CMD:PCL,PJL;", nullptr},
      {"MFG:Zebra;MDL:ZD420;CMD:ZPL;", nullptr},
      {"", nullptr},
      {"XMFG:Vantrel;", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const char* driver = receiptAutoAdd("info", "usb://x", c.id, nullptr);
    if (c.driver) {
      ASSERT_NE(driver, nullptr);
      EXPECT_STREQ(driver, c.driver);
    } else {
      EXPECT_EQ(driver, nullptr);
    }
  }
}

TEST(Drivers, DriverDataIsCompleteAndConsistent) {
  for (const PrinterModel& model : printerModels()) {
    SCOPED_TRACE(model.driverName);
    pappl_pr_driver_data_t data{};
    ipp_t* attrs = nullptr;
    ASSERT_TRUE(receiptDriverCallback(nullptr, model.driverName, "socket://127.0.0.1", "", &data, &attrs, nullptr));
    EXPECT_EQ(data.num_resolution, 1);
    EXPECT_EQ(data.x_default, 203);
    EXPECT_EQ(data.y_default, 203);
    EXPECT_NE(data.color_default, 0u);
    EXPECT_NE(data.rwriteline_cb, nullptr);
    EXPECT_NE(data.status_cb, nullptr);
    EXPECT_NE(data.testpage_cb, nullptr);
    EXPECT_GT(data.left_right, 0);  // never all margins zero
    EXPECT_EQ(data.media_ready[0].left_margin, data.left_right);
    EXPECT_EQ(data.media_ready[0].bottom_margin, data.bottom_top);
    EXPECT_EQ(data.media_default.size_width, model.paperWidth);
    // The printable width is the head's: (width - 2 margins) at 203 dpi.
    EXPECT_NEAR((model.paperWidth - 2 * data.left_right) * 203 / 2540, model.dots, 1);
    // The roll from 25 mm to 3 m, its width within 1 mm; a cut page of each
    // of the table's lengths but the A4 length; and the long receipts (1 m,
    // the default, and 3 m).
    const int w = model.paperWidth / 100;
    const auto size = [](int width, int length) { return std::to_string(width) + "x" + std::to_string(length) + "mm"; };
    const std::vector<std::string> media(data.media, data.media + data.num_media);
    std::vector<std::string> expected = {"roll_min_" + size(w - 1, 25), "roll_max_" + size(w + 1, 3000)};
    for (int length : model.pageLengthsMm)
      if (length != 297) expected.push_back("om_" + size(w, length) + "_" + size(w, length));
    expected.push_back("om_" + size(w, 1000) + "_" + size(w, 1000));
    expected.push_back("om_" + size(w, 3000) + "_" + size(w, 3000));
    EXPECT_EQ(media, expected);
    EXPECT_EQ(mediaNames(model), expected);
    EXPECT_STREQ(data.media_default.size_name, ("om_" + size(w, 1000) + "_" + size(w, 1000)).c_str());
    EXPECT_GT(data.num_vendor, 10);
    ippDelete(attrs);
  }
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  EXPECT_FALSE(receiptDriverCallback(nullptr, "vantrel_tp99", "", "", &data, &attrs, nullptr));
}

TEST(Drivers, OneDriverPerModel) {
  ASSERT_EQ(receiptDrivers().size(), printerModels().size());
  for (size_t i = 0; i < printerModels().size(); ++i) {
    EXPECT_STREQ(receiptDrivers()[i].name, printerModels()[i].driverName);
    EXPECT_STREQ(receiptDrivers()[i].description, printerModels()[i].description);
    EXPECT_STREQ(receiptDrivers()[i].device_id, printerModels()[i].deviceId);
  }
}

}  // namespace
