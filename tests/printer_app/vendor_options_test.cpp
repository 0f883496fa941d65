// Vendor options: what each value selects, what is refused, and what the
// web interface gets to show.
#include "printer_app/vendor_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/option_table.h"
#include "ppd/drv_options.h"

namespace {

// Passes a single name and value through a CUPS option list and returns the whole settings, so a
// caller can look at whichever field it wants. Starting from count 0 and a null pointer makes a
// new list, which is freed only after the settings have been read from it.
ThermalSensitivitySettings settingsFor(const char* name, const char* value) {
  cups_option_t* options = nullptr;
  const int count = cupsAddOption(name, value, 0, &options);
  const ThermalSensitivitySettings s = receiptSettingsFromOptions(count, options);
  cupsFreeOptions(count, options);
  return s;
}

// The pointer to member lets one loop check a different field in each row. Codes need not look
// like their values: vantrel-after-feed gives 0 for true and -1 for false, while vantrel-inversion
// gives 1 for true.
TEST(VendorOptions, EachValueSetsItsField) {
  struct Case {
    const char* name;
    const char* value;
    int32_t ThermalSensitivitySettings::*field;
    int32_t expected;
  } cases[] = {
      {"vantrel-method", "otsu", &ThermalSensitivitySettings::binarizationAlgorithm, 0},
      {"vantrel-method", "bayer-16", &ThermalSensitivitySettings::binarizationAlgorithm, 3},
      {"vantrel-method", "stucki", &ThermalSensitivitySettings::binarizationAlgorithm, 11},
      {"vantrel-method", "threshold", &ThermalSensitivitySettings::binarizationAlgorithm, 10},
      {"vantrel-threshold", "192", &ThermalSensitivitySettings::threshholdByManual, 192},
      {"vantrel-brightness", "-50", &ThermalSensitivitySettings::brightness, -50},
      {"vantrel-contrast", "25", &ThermalSensitivitySettings::contrast, 25},
      {"vantrel-density", "8", &ThermalSensitivitySettings::density, 8},
      {"vantrel-inversion", "true", &ThermalSensitivitySettings::blackAndWhiteInversion, 1},
      {"vantrel-paper-type", "black-mark", &ThermalSensitivitySettings::paperMode, 4},
      {"vantrel-feed", "40", &ThermalSensitivitySettings::openingFeed, 40},
      {"vantrel-after-feed", "true", &ThermalSensitivitySettings::afterPrintFeed, 0},
      {"vantrel-after-feed", "false", &ThermalSensitivitySettings::afterPrintFeed, -1},
      {"vantrel-horizontal-offset", "-2", &ThermalSensitivitySettings::horizontalOffset, -2},
      {"vantrel-vertical-offset", "2", &ThermalSensitivitySettings::verticalOffset, 2},
      {"vantrel-cut", "full-after-page", &ThermalSensitivitySettings::paperCutMode, 4},
      {"vantrel-cash-drawer", "drawer-2-end", &ThermalSensitivitySettings::cashDrawer, 4},
      {"vantrel-trim", "both", &ThermalSensitivitySettings::trimBlank, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(settingsFor(c.name, c.value).*(c.field), c.expected);
  }
}

// A refused value must leave its field equal to the one in receiptDefaults(). The rows cover
// unknown keywords, an empty text, trailing letters, numbers too large for the field, and numbers
// inside the range but off the list: brightness 10 lies between 0 and 25 and is still refused.
TEST(VendorOptions, BadValuesKeepTheDefault) {
  const ThermalSensitivitySettings defaults = receiptDefaults();
  struct Case {
    const char* name;
    const char* value;
    int32_t ThermalSensitivitySettings::*field;
  } cases[] = {
      {"vantrel-method", "floyd", &ThermalSensitivitySettings::binarizationAlgorithm},
      {"vantrel-threshold", "256", &ThermalSensitivitySettings::threshholdByManual},
      {"vantrel-brightness", "12abc", &ThermalSensitivitySettings::brightness},
      {"vantrel-density", "0", &ThermalSensitivitySettings::density},
      {"vantrel-density", "", &ThermalSensitivitySettings::density},
      {"vantrel-inversion", "maybe", &ThermalSensitivitySettings::blackAndWhiteInversion},
      {"vantrel-cut", "5", &ThermalSensitivitySettings::paperCutMode},
      // Numbers between or beyond those the printer descriptions offer.
      {"vantrel-brightness", "-100", &ThermalSensitivitySettings::brightness},
      {"vantrel-brightness", "10", &ThermalSensitivitySettings::brightness},
      {"vantrel-brightness", "99999999999", &ThermalSensitivitySettings::brightness},
      {"vantrel-contrast", "35", &ThermalSensitivitySettings::contrast},
      {"vantrel-threshold", "255", &ThermalSensitivitySettings::threshholdByManual},
      {"vantrel-horizontal-offset", "-3", &ThermalSensitivitySettings::horizontalOffset},
      {"vantrel-vertical-offset", "10", &ThermalSensitivitySettings::verticalOffset},
      {"vantrel-feed", "7", &ThermalSensitivitySettings::openingFeed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(settingsFor(c.name, c.value).*(c.field), defaults.*(c.field));
  }
}

TEST(VendorOptions, DriverAttributesDescribeEveryOptionAndJobsOverridePrinterDefaults) {
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  // Fills in the vendor names in the driver data and creates the attribute set, which starts as
  // null here and must be released with ippDelete at the end of the test.
  addVendorOptions(&data, &attrs);
  ASSERT_NE(attrs, nullptr);
  ASSERT_EQ(data.num_vendor, 14);
  const std::string strings = vendorOptionStrings();
  for (int i = 0; i < data.num_vendor; ++i) {
    const std::string name = data.vendor[i];
    SCOPED_TRACE(name);
    // IPP_TAG_ZERO matches an attribute of whatever type, which is needed because the options are
    // a mix of keywords, integers and booleans.
    EXPECT_NE(ippFindAttribute(attrs, (name + "-supported").c_str(), IPP_TAG_ZERO), nullptr);
    EXPECT_NE(ippFindAttribute(attrs, (name + "-default").c_str(), IPP_TAG_ZERO), nullptr);
    EXPECT_NE(strings.find("\"" + name + "\" = \""), std::string::npos) << "no label";
  }
  EXPECT_NE(strings.find("\"vantrel-method.floyd-steinberg\" = \"Grays as fine scattered dots (photos, logos; "
                         "recommended)\";"),
            std::string::npos);
  EXPECT_NE(strings.find("\"vantrel-cut.partial-after-job\" = \"Partial cut after the job (the receipt stays "
                         "hanging)\";"),
            std::string::npos);

  // The printer's defaults as the web interface stores them, then a job's own value.
  ippDeleteAttribute(attrs, ippFindAttribute(attrs, "vantrel-density-default", IPP_TAG_ZERO));
  // Adding an attribute does not replace one of the same name, so the old default is deleted
  // first. Otherwise the set would hold two, and a lookup would find the earlier one.
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "vantrel-density-default", 6);
  ippDeleteAttribute(attrs, ippFindAttribute(attrs, "vantrel-method-default", IPP_TAG_ZERO));
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "vantrel-method-default", nullptr, "burkes");
  pappl_pr_options_t job{};
  job.num_vendor = cupsAddOption("vantrel-method", "sierra", 0, &job.vendor);
  // A null job leaves just the printer's defaults in force. The second call reads the same
  // attributes with the job's options laid over them.
  const ThermalSensitivitySettings fromPrinter = receiptSettingsForJob(attrs, nullptr);
  const ThermalSensitivitySettings fromJob = receiptSettingsForJob(attrs, &job);
  EXPECT_EQ(fromPrinter.density, 6);
  EXPECT_EQ(fromPrinter.binarizationAlgorithm, 8);
  EXPECT_EQ(fromJob.density, 6);
  // The job names only the method, so sierra (9) replaces the printer's burkes (8) while the
  // density of 6 still comes from the printer.
  EXPECT_EQ(fromJob.binarizationAlgorithm, 9);
  cupsFreeOptions(job.num_vendor, job.vendor);
  ippDelete(attrs);
}

// A value that is not offered is not used: the value under it stays (the
// printer's default under the job's, the table's under the printer's), and
// a sentence for the job's log names it and the values offered.
TEST(VendorOptions, ValuesNotOfferedAreNotedAndTheValueUnderThemStays) {
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  addVendorOptions(&data, &attrs);
  // Printing Defaults kept from a release that took -100..100, and a good one.
  ippDeleteAttribute(attrs, ippFindAttribute(attrs, "vantrel-contrast-default", IPP_TAG_ZERO));
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "vantrel-contrast-default", 80);
  ippDeleteAttribute(attrs, ippFindAttribute(attrs, "vantrel-brightness-default", IPP_TAG_ZERO));
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "vantrel-brightness-default", 25);
  pappl_pr_options_t job{};
  job.num_vendor = cupsAddOption("vantrel-brightness", "30", 0, &job.vendor);
  // The count returned by the first call goes into the second, so the new option joins the same
  // list instead of starting another.
  job.num_vendor = cupsAddOption("vantrel-cut", "sideways", job.num_vendor, &job.vendor);
  std::vector<std::string> ignored;
  const ThermalSensitivitySettings s = receiptSettingsForJob(attrs, &job, &ignored);
  // The job's 30 is refused, and the value falls back one layer to the printer's 25, not all the
  // way to the table's default.
  EXPECT_EQ(s.brightness, 25);                        // the printer's default
  EXPECT_EQ(s.contrast, receiptDefaults().contrast);  // the table's
  EXPECT_EQ(s.paperCutMode, receiptDefaults().paperCutMode);
  // The order of the notes is part of the check: the printer's defaults are read before the job's
  // options, so the contrast note comes first.
  EXPECT_EQ(ignored, (std::vector<std::string>{
                         "Printer default vantrel-contrast=80 is not one of -50, -25, 0, 25, 50; it is not used.",
                         "Job option vantrel-brightness=30 is not one of -50, -25, 0, 25, 50; it is not used.",
                         "Job option vantrel-cut=sideways is not one of none, partial-after-job, full-after-job, "
                         "partial-after-page, full-after-page; it is not used.",
                     }));
  // Offered values only: nothing to note.
  ignored.clear();
  pappl_pr_options_t good{};
  good.num_vendor = cupsAddOption("vantrel-brightness", "-25", 0, &good.vendor);
  // Takes out the refused 80, which would otherwise be noted again on the next call. With no
  // contrast default left in the set, nothing is noted for it.
  ippDeleteAttribute(attrs, ippFindAttribute(attrs, "vantrel-contrast-default", IPP_TAG_ZERO));
  EXPECT_EQ(receiptSettingsForJob(attrs, &good, &ignored).brightness, -25);
  EXPECT_TRUE(ignored.empty());
  cupsFreeOptions(good.num_vendor, good.vendor);
  cupsFreeOptions(job.num_vendor, job.vendor);
  ippDelete(attrs);
}

// The printer's defaults, as a new printer gets them, are the options
// table's, which are the shipped printer descriptions' defaults.
TEST(VendorOptions, DefaultsAreTheTablesDefaults) {
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  addVendorOptions(&data, &attrs);
  const ThermalSensitivitySettings s = receiptSettingsForJob(attrs, nullptr);
  // The field is compared for every option in the table, including those without an IPP name.
  // Those have no vendor attribute, so the search for a default is skipped for them.
  for (const ReceiptOption& o : receiptOptions()) {
    SCOPED_TRACE(o.ppdKeyword);
    EXPECT_EQ(s.*o.field, o.defaultValue);
    if (!o.ippName) continue;
    ipp_attribute_t* def = ippFindAttribute(attrs, (std::string(o.ippName) + "-default").c_str(), IPP_TAG_ZERO);
    ASSERT_NE(def, nullptr);
  }
  // The loop above compares with the table itself and would still pass if a default in the table
  // changed. These fixed codes catch such a change.
  EXPECT_EQ(s.binarizationAlgorithm, 7);
  EXPECT_EQ(s.density, 4);
  EXPECT_EQ(s.afterPrintFeed, -1);
  EXPECT_EQ(s.paperCutMode, 1);
  EXPECT_EQ(s.trimBlank, 2);
  ippDelete(attrs);
}

// The application offers exactly the choices of the printer descriptions:
// each vendor attribute's supported values, read back into codes, are the
// .drv's choices of the same option; each of them sets its code, and a
// number the .drv does not offer is refused.
TEST(VendorOptions, SupportedValuesAreThePrinterDescriptionsChoices) {
  // Choices are looked up by PPD keyword, which ties an option in the table to its entry in the
  // .drv file.
  const std::map<std::string, DrvOption> drv = readDrvOptions(shippedDrvPath());
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  addVendorOptions(&data, &attrs);
  int offered = 0;
  for (const ReceiptOption& o : receiptOptions()) {
    if (!o.ippName) continue;
    SCOPED_TRACE(o.ippName);
    ++offered;
    const auto found = drv.find(o.ppdKeyword);
    ASSERT_NE(found, drv.end());
    const std::vector<int>& codes = found->second.codes;
    ipp_attribute_t* supported = ippFindAttribute(attrs, (std::string(o.ippName) + "-supported").c_str(), IPP_TAG_ZERO);
    ASSERT_NE(supported, nullptr);
    // These two lists run in parallel: the text at index i must select the code at index i. Each
    // case of the switch has to fill both in the same order.
    std::vector<std::string> values;  // as a client sends them
    std::vector<int> offeredCodes;
    switch (ippGetValueTag(supported)) {
      case IPP_TAG_KEYWORD:
        for (int i = 0; i < ippGetCount(supported); ++i) {
          const char* keyword = ippGetString(supported, i, nullptr);
          // The keyword is turned into its code through the table, since the .drv side is held as
          // numbers.
          const OptionChoice* choice = findChoiceByKeyword(o, keyword);
          ASSERT_NE(choice, nullptr) << keyword;
          values.push_back(keyword);
          offeredCodes.push_back(choice->code);
        }
        break;
      case IPP_TAG_INTEGER:
        for (int i = 0; i < ippGetCount(supported); ++i) {
          values.push_back(std::to_string(ippGetInteger(supported, i)));
          offeredCodes.push_back(ippGetInteger(supported, i));
        }
        // Every whole number from below the lowest to above the highest that
        // the .drv does not list is refused.
        for (int v = codes.front() - 3; v <= codes.back() + 3; ++v) {
          if (std::find(codes.begin(), codes.end(), v) != codes.end()) continue;
          // A refused number shows up as the table's default, because settingsFor sets nothing
          // else.
          EXPECT_EQ(settingsFor(o.ippName, std::to_string(v).c_str()).*o.field, o.defaultValue) << v;
        }
        break;
      // A boolean has no list of values to read, so both are written out here. False stands for
      // the option's low code and true for its high one, which for vantrel-after-feed are -1 and
      // 0.
      case IPP_TAG_BOOLEAN:
        values = {"false", "true"};
        offeredCodes = {o.low, o.high};
        break;
      // The failure is recorded without ending the test, and the loop goes on to the next option
      // because there are no values to compare for this one.
      default: ADD_FAILURE() << "a syntax the web page cannot offer as a list"; continue;
    }
    // Comparing as sets ignores the order in which the two sides list their choices. Sets also
    // drop duplicates, so the sizes are compared as well, to catch a choice offered twice.
    EXPECT_EQ(std::set<int>(offeredCodes.begin(), offeredCodes.end()), std::set<int>(codes.begin(), codes.end()));
    EXPECT_EQ(offeredCodes.size(), codes.size());
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(settingsFor(o.ippName, values[i].c_str()).*o.field, offeredCodes[i]) << values[i];
  }
  // Ties the table to the driver data: the number of options with an IPP name must equal the
  // number of vendor options registered.
  EXPECT_EQ(offered, data.num_vendor);
  ippDelete(attrs);
}

}  // namespace
