// The model table: rows that hold together, lookups by driver name, and the
// choice of a model by a printer's device ID.
#include "printer/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

TEST(PrinterModels, RowsHoldTogether) {
  std::set<std::string> drivers, ppds, names;
  ASSERT_FALSE(printerModels().empty());
  for (const PrinterModel& m : printerModels()) {
    SCOPED_TRACE(m.driverName);
    EXPECT_TRUE(drivers.insert(m.driverName).second);
    EXPECT_TRUE(ppds.insert(m.ppdFileName).second);
    EXPECT_TRUE(names.insert(m.modelName).second);
    EXPECT_EQ(std::string(m.description).rfind(m.modelName, 0), 0u) << m.description;
    EXPECT_EQ(printerModelForDriver(m.driverName), &m);
    // The head's dots fill the printable width, which fits on the roll.
    EXPECT_NEAR(m.printWidth * m.resolution / 2540.0, m.dots, 2.0);
    EXPECT_LT(m.printWidth, m.paperWidth);
    EXPECT_EQ(m.dots % 8, 0);
    EXPECT_TRUE(std::is_sorted(m.pageLengthsMm.begin(), m.pageLengthsMm.end()));
    EXPECT_TRUE(std::is_sorted(m.receiptLengthsMm.begin(), m.receiptLengthsMm.end()));
    ASSERT_FALSE(m.pageLengthsMm.empty());
    EXPECT_LE(m.rollMinLengthMm, m.pageLengthsMm.front());
    // A printer reporting the model's own device ID gets the model.
    EXPECT_EQ(printerModelForDeviceId(m.deviceId), &m);
  }
  EXPECT_EQ(printerModelForDriver("vantrel_tp99"), nullptr);
  EXPECT_EQ(printerModelForDriver(nullptr), nullptr);
}

TEST(PrinterModels, DeviceIdsChooseTheirModel) {
  const struct {
    const char* id;
    const char* driver;  // nullptr: not ours
  } cases[] = {
      {"MFG:Vantrel;MDL:TP80;CMD:ESC/POS;", "vantrel_tp80"},
      {"MFG:Vantrel;MDL:TP58;CMD:ESC/POS;", "vantrel_tp58"},
      {"MFG:Vantrel;MDL:Other;", "vantrel_tp80"},  // ours, model unknown: the default
      // Other makers' receipt printers get the generic ESC/POS models.
      {"MANUFACTURER:Other;MODEL:POS-58;COMMAND SET:ESC/POS;", "escpos_58"},
      {"MFG:Other;MDL:Receipt80;CMD:ESCPOS,PNG;", "escpos_80"},
      {"MFG:EPSON;CMD:ESCPOSE;MDL:TM-T20II;CLS:PRINTER;", "escpos_80"},
      {"MFG:EPSON;MDL:TM-P60;", "escpos_80"},  // known line without CMD; no width in its name
      {"MFG:BIXOLON;MDL:SRP-275III;CMD:Bixolon;", "escpos_80"},
      {"MFG:Printer;MDL:POS58 Printer;CMD:;", "escpos_58"},
      {"MFG:CITIZEN;MDL:CT-S310II;", "escpos_80"},
      {"MFG:EPSON;MDL:TM-T88VI;CMD:ESC/POS;", "escpos_72"},       // a 512-dot head on 80 mm paper
      {"MFG:EPSON;MDL:ET-2750 Series;CMD:ESCPL2,BDC;", nullptr},  // an ink-jet printer, not a receipt printer
      {"MFG:Vantrel;MDL:TP58 Plus;", "vantrel_tp58"},             // ours by its hint, not the generic 58 mm
      {"MFG:HP;MDL:LaserJet;CMD:PCL,PJL;", nullptr},
      {"MFG:HP;MDL:TP58;CMD:PCL;", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
      {"XMFG:Vantrel;", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id ? c.id : "(null)");
    const PrinterModel* model = printerModelForDeviceId(c.id);
    if (c.driver) {
      ASSERT_NE(model, nullptr);
      EXPECT_STREQ(model->driverName, c.driver);
    } else {
      EXPECT_EQ(model, nullptr);
    }
  }
}

TEST(PrinterModels, DeviceIdValues) {
  const char* id = "MANUFACTURER:Acme;MDL:X1;CMD:ESC/POS,PNG";
  EXPECT_EQ(deviceIdValue(id, "MFG", "MANUFACTURER"), "Acme");
  EXPECT_EQ(deviceIdValue(id, "MDL", "MODEL"), "X1");
  EXPECT_EQ(deviceIdValue(id, "CMD", "COMMAND SET"), "ESC/POS,PNG");  // last value without ';'
  EXPECT_EQ(deviceIdValue(id, "SN", "SERIALNUMBER"), "");
  EXPECT_EQ(deviceIdValue("XMDL:A;MDL:B;", "MDL", "MODEL"), "B");  // a key only at a field's start
}

}  // namespace
