// Vendor options: what each value selects, what is refused, and what the
// web interface gets to show.
#include "printer_app/vendor_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

PageSettings settingsFor(const char* name, const char* value) {
  cups_option_t* options = nullptr;
  const int count = cupsAddOption(name, value, 0, &options);
  const PageSettings s = pageSettingsFromOptions(count, options);
  cupsFreeOptions(count, options);
  return s;
}

TEST(VendorOptions, EachValueSetsItsField) {
  struct Case {
    const char* name;
    const char* value;
    int32_t PageSettings::*field;
    int32_t expected;
  } cases[] = {
      {"vantrel-method", "otsu", &PageSettings::method, 0},
      {"vantrel-method", "bayer-16", &PageSettings::method, 3},
      {"vantrel-method", "stucki", &PageSettings::method, 11},
      {"vantrel-method", "threshold", &PageSettings::method, 10},
      {"vantrel-threshold", "200", &PageSettings::threshold, 200},
      {"vantrel-brightness", "-100", &PageSettings::brightness, -100},
      {"vantrel-contrast", "35", &PageSettings::contrast, 35},
      {"vantrel-density", "8", &PageSettings::density, 8},
      {"vantrel-inversion", "true", &PageSettings::inversion, 1},
      {"vantrel-paper-type", "black-mark", &PageSettings::paperMode, 4},
      {"vantrel-feed", "40", &PageSettings::openingFeed, 40},
      {"vantrel-after-feed", "true", &PageSettings::afterFeed, 0},
      {"vantrel-after-feed", "false", &PageSettings::afterFeed, -1},
      {"vantrel-horizontal-offset", "-3", &PageSettings::horizontalOffset, -3},
      {"vantrel-vertical-offset", "2", &PageSettings::verticalOffset, 2},
      {"vantrel-cut", "full-after-page", &PageSettings::cutMode, 4},
      {"vantrel-cash-drawer", "drawer-2-end", &PageSettings::cashDrawer, 4},
      {"vantrel-trim", "both", &PageSettings::trimBlank, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(settingsFor(c.name, c.value).*(c.field), c.expected);
  }
}

TEST(VendorOptions, BadValuesKeepTheDefault) {
  const PageSettings defaults;
  struct Case {
    const char* name;
    const char* value;
    int32_t PageSettings::*field;
  } cases[] = {
      {"vantrel-method", "floyd", &PageSettings::method},
      {"vantrel-threshold", "256", &PageSettings::threshold},
      {"vantrel-brightness", "12abc", &PageSettings::brightness},
      {"vantrel-density", "0", &PageSettings::density},
      {"vantrel-density", "", &PageSettings::density},
      {"vantrel-inversion", "maybe", &PageSettings::inversion},
      {"vantrel-cut", "5", &PageSettings::cutMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(settingsFor(c.name, c.value).*(c.field), defaults.*(c.field));
  }
}

TEST(VendorOptions, DriverAttributesDescribeEveryOptionAndJobsOverridePrinterDefaults) {
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  addVendorOptions(&data, &attrs);
  ASSERT_NE(attrs, nullptr);
  ASSERT_EQ(data.num_vendor, 14);
  const std::string strings = vendorOptionStrings();
  for (int i = 0; i < data.num_vendor; ++i) {
    const std::string name = data.vendor[i];
    SCOPED_TRACE(name);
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
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "vantrel-density-default", 6);
  ippDeleteAttribute(attrs, ippFindAttribute(attrs, "vantrel-method-default", IPP_TAG_ZERO));
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "vantrel-method-default", nullptr, "burkes");
  pappl_pr_options_t job{};
  job.num_vendor = cupsAddOption("vantrel-method", "sierra", 0, &job.vendor);
  const PageSettings fromPrinter = pageSettingsForJob(attrs, nullptr);
  const PageSettings fromJob = pageSettingsForJob(attrs, &job);
  EXPECT_EQ(fromPrinter.density, 6);
  EXPECT_EQ(fromPrinter.method, 8);
  EXPECT_EQ(fromJob.density, 6);
  EXPECT_EQ(fromJob.method, 9);
  cupsFreeOptions(job.num_vendor, job.vendor);
  ippDelete(attrs);
}

TEST(VendorOptions, DefaultsAreTheFiltersDefaults) {
  pappl_pr_driver_data_t data{};
  ipp_t* attrs = nullptr;
  addVendorOptions(&data, &attrs);
  const PageSettings s = pageSettingsForJob(attrs, nullptr);
  const PageSettings expected;
  EXPECT_EQ(s.method, 7);
  EXPECT_EQ(s.density, 4);
  EXPECT_EQ(s.afterFeed, -1);
  EXPECT_EQ(s.threshold, expected.threshold);
  EXPECT_EQ(s.cutMode, 0);
  EXPECT_EQ(s.trimBlank, 0);
  ippDelete(attrs);
}

}  // namespace
