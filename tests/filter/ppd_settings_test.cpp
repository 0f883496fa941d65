/*
 * Checks how the filter turns a PPD file and a job's option string into numeric settings. Each
 * test writes a small PPD into its own temporary directory, points the PPD environment variable at
 * it, runs initializeSettings and then reads the result through the getters and the captured DEBUG
 * lines. The settings outlive the call that fills them, so a getter reflects the latest
 * initializeSettings, and tests that loop over cases must write the PPD and initialize again
 * before checking.
 */
#include "filter/ppd_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One PickOne option of the test PPD. An empty defaultChoice leaves out the option's *Default
// line, which is how a PPD without a default is made.
struct Choice {
  std::string option;
  std::string defaultChoice;
  std::vector<std::string> choices;
};

// Writes a minimal PPD holding the given PickOne options and `extra` lines.
std::string writePpd(const fs::path& dir, const std::vector<Choice>& options, const std::string& extra = "") {
  fs::path file = dir / "test.ppd";
  // Opening the stream truncates the file, so a test can call this repeatedly and get a fresh PPD
  // at the same path. The stream is closed when the function returns, before the caller publishes
  // the path.
  std::ofstream out(file);
  out << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n"
         "*ModelName: \"Test\"\n*ShortNickName: \"Test\"\n*NickName: \"Test\"\n"
      << extra;
  for (const Choice& o : options) {
    out << "*OpenUI *" << o.option << "/" << o.option << ": PickOne\n";
    if (!o.defaultChoice.empty()) out << "*Default" << o.option << ": " << o.defaultChoice << "\n";
    for (const std::string& c : o.choices) out << "*" << o.option << " " << c << "/" << c << ": \"\"\n";
    out << "*CloseUI: *" << o.option << "\n";
  }
  return file.string();
}

// The directory name joins the process id and the test name, so tests running in parallel
// processes do not overwrite each other's PPD. PPD is cleared before and after each test, so
// neither the caller's environment nor an earlier test supplies a file.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rv-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    unsetenv("PPD");
  }
  void TearDown() override {
    unsetenv("PPD");
    fs::remove_all(dir_);
  }
  void usePpd(const std::vector<Choice>& options, const std::string& extra = "") {
    // setenv copies the string, so the temporary path may die at the end of this statement; the 1
    // replaces the value set by an earlier case.
    setenv("PPD", writePpd(dir_, options, extra).c_str(), 1);
  }
  // Runs initializeSettings and returns what it wrote to stderr.
  std::string initialize(const char* options) {
    ::testing::internal::CaptureStderr();
    // Capture surrounds just this call, and fetching the text ends it, so initialize can be called
    // again within one test.
    initializeSettings(options);
    return ::testing::internal::GetCapturedStderr();
  }
  fs::path dir_;
};

// Keywords are spelled as the PPD has them. Two are logged under other names:
// Blackandwhiteinversion as BlackAndWhiteInversion and AfterFeed as AfterPrintFeed. CashDrawer,
// TrimBlank, StatusCheck and VantrelPrintableWidth are left out on purpose by tests that expect -1
// for them.
const std::vector<Choice> kAllTwelve = {
    {"MediaType", "0", {"0", "2", "3"}},
    {"Density", "3", {"3", "5"}},
    {"Openingfeed", "5", {"0", "5", "40"}},
    {"Brightness", "10", {"10", "100", "101", "-100", "-101"}},
    {"Contrast", "20", {"20"}},
    {"Imagealgorithm", "7", {"0", "7"}},
    {"Threshold", "128", {"128"}},
    {"HorizontalOffset", "0", {"0"}},
    {"VerticalOffset", "0", {"0"}},
    {"Blackandwhiteinversion", "0", {"0", "1"}},
    {"PaperCutMode", "1", {"1"}},
    {"AfterFeed", "2", {"2"}},
};

TEST_F(SettingsTest, DefaultsOfThePpdFillTheRecordAndAreLoggedInOrder) {
  usePpd(kAllTwelve);
  // No job options here, so the values come from the PPD defaults alone. The full comparison also
  // fixes the order of the lines and the -1 logged for the four settings this PPD lacks.
  std::string log = initialize("");
  EXPECT_EQ(log,
            "DEBUG: PPD MediaType=0\n"
            "DEBUG: PPD Density=3\n"
            "DEBUG: PPD Openingfeed=5\n"
            "DEBUG: PPD Brightness=10\n"
            "DEBUG: PPD Contrast=20\n"
            "DEBUG: PPD Imagealgorithm=7\n"
            "DEBUG: PPD Threshold=128\n"
            "DEBUG: PPD HorizontalOffset=0\n"
            "DEBUG: PPD VerticalOffset=0\n"
            "DEBUG: PPD BlackAndWhiteInversion=0\n"
            "DEBUG: PPD PaperCutMode=1\n"
            "DEBUG: PPD AfterPrintFeed=2\n"
            "DEBUG: PPD CashDrawer=-1\n"
            "DEBUG: PPD TrimBlank=-1\n"
            "DEBUG: PPD StatusCheck=-1\n"
            "DEBUG: PPD VantrelPrintableWidth=-1\n");
  EXPECT_EQ(GetDensity(), 3);
  EXPECT_EQ(GetOpeningFeed(), 5);
  EXPECT_EQ(GetBinarizationAlgorithm(), 7);
  EXPECT_EQ(GetThreshholdByManual(), 128);
  EXPECT_EQ(GetPaperCutMode(), 1);
  EXPECT_EQ(GetAfterPrintFeed(), 2);
}

// The receipt options and the head width: read like the others, -1 when
// the PPD has none, and the job's choice over the PPD's.
TEST_F(SettingsTest, ReceiptOptionsAndPrintableWidth) {
  // The printable width is not among these options: it is a plain PPD attribute, passed through
  // `extra`, and the job strings below do not set it.
  const std::vector<Choice> receipt = {{"PaperCutMode", "1", {"0", "1", "4"}},
                                       {"CashDrawer", "0", {"0", "2", "3"}},
                                       {"TrimBlank", "2", {"0", "1", "2"}},
                                       {"StatusCheck", "1", {"0", "1"}}};
  // Widths that are not positive numbers end as -1, the same as no attribute: "wide", "0" and
  // "-99999999999" alike. A width too large for int32_t becomes INT32_MAX instead.
  const struct {
    const char* name;
    std::string attribute;
    const char* job;
    int32_t cut, drawer, trim, check, width;
  } kCases[] = {
      {"defaults and 576 dots", "*VantrelPrintableWidth: \"576\"\n", "", 1, 0, 2, 1, 576},
      {"job options", "*VantrelPrintableWidth: \"384\"\n", "PaperCutMode=4 CashDrawer=3 TrimBlank=0 StatusCheck=0", 4,
       3, 0, 0, 384},
      {"no attribute", "", "", 1, 0, 2, 1, -1},
      {"a width that is no number", "*VantrelPrintableWidth: \"wide\"\n", "", 1, 0, 2, 1, -1},
      {"a width of 0", "*VantrelPrintableWidth: \"0\"\n", "", 1, 0, 2, 1, -1},
      {"a width beyond int32_t", "*VantrelPrintableWidth: \"99999999999\"\n", "", 1, 0, 2, 1, INT32_MAX},
      {"a negative width beyond int32_t", "*VantrelPrintableWidth: \"-99999999999\"\n", "", 1, 0, 2, 1, -1},
  };
  // The cases share one process, so they also show that nothing carries over: the job options case
  // leaves a drawer value of 3, and the next case must read 0 again.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    usePpd(receipt, c.attribute);
    const std::string log = initialize(c.job);
    EXPECT_EQ(GetPaperCutMode(), c.cut);
    EXPECT_EQ(GetCashDrawer(), c.drawer);
    EXPECT_EQ(GetTrimBlank(), c.trim);
    EXPECT_EQ(GetStatusCheck(), c.check);
    EXPECT_EQ(GetPrintableWidth(), c.width);
    EXPECT_NE(log.find("DEBUG: PPD VantrelPrintableWidth=" + std::to_string(c.width) + "\n"), std::string::npos);
  }
  // The last case left 0, 2 and 1 in these settings; a PPD without the options must reset them to
  // -1.
  usePpd(kAllTwelve);
  initialize("");
  EXPECT_EQ(GetCashDrawer(), -1);
  EXPECT_EQ(GetTrimBlank(), -1);
  EXPECT_EQ(GetStatusCheck(), -1);
}

TEST_F(SettingsTest, JobOptionsOverrideDefaults) {
  usePpd(kAllTwelve);
  // Every value given here is also a listed choice in kAllTwelve, and each differs from the PPD's
  // default, so a getter still returning the default would fail.
  initialize("Density=5 Imagealgorithm=0 Blackandwhiteinversion=1 MediaType=3");
  EXPECT_EQ(GetDensity(), 5);
  EXPECT_EQ(GetBinarizationAlgorithm(), 0);
  EXPECT_EQ(GetBlackAndWhiteInversion(), 1);
  EXPECT_EQ(GetPaperMode(), 3);
  EXPECT_EQ(GetOpeningFeed(), 5);  // untouched by the job
}

// Leading digits count and the rest is dropped: "12mm" gives 12, and "Off", with no digits, gives
// 0. A keyword of "-1" yields the same number as a missing option, so the getter cannot tell the
// two apart.
TEST_F(SettingsTest, ChoiceKeywordsAreReadAsAtoiDoes) {
  struct Case {
    const char* keyword;
    int32_t expected;
  } cases[] = {{"12", 12},
               {"12mm", 12},
               {"Off", 0},
               {"-3", -3},
               {"-1", -1},
               {"+4", 4},
               {"2147483647", 2147483647},
               {"-2147483648", INT32_MIN},
               // Beyond int32_t (and beyond long): the nearest limit, not atoi's undefined value.
               {"2147483648", INT32_MAX},
               {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN},
               {"999999999999999999999999", INT32_MAX},
               {"-999999999999999999999999mm", INT32_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    // The keyword is both the default and the sole choice, so it reaches the setting through the
    // PPD alone.
    usePpd({{"Density", c.keyword, {c.keyword}}});
    initialize("");
    EXPECT_EQ(GetDensity(), c.expected);
  }
}

TEST_F(SettingsTest, MissingOptionOrDefaultGivesMinusOne) {
  // Density is declared with a choice but no default, and MediaType is not declared at all; both
  // must read -1, while Contrast beside them is still read.
  usePpd({{"Density", "", {"3"}}, {"Contrast", "7", {"7"}}});
  std::string log = initialize("");
  EXPECT_EQ(GetDensity(), -1);  // no default choice
  EXPECT_EQ(GetContrast(), 7);
  EXPECT_EQ(GetPaperMode(), -1);  // not in the PPD
  EXPECT_NE(log.find("DEBUG: PPD MediaType=-1\n"), std::string::npos);
}

TEST_F(SettingsTest, WithoutPpdEveryFieldIsMinusOneAndNothingElseIsSaid) {
  struct Case {
    const char* name;
    bool setVariable;
  } cases[] = {{"variable unset", false}, {"file missing", true}};
  // The order of the cases matters: the first relies on PPD being unset by SetUp, and the second
  // sets it for the rest of the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setVariable) setenv("PPD", (dir_ / "nope.ppd").c_str(), 1);
    // The job's Density=5 has no effect without a readable PPD: the setting stays at -1.
    std::string log = initialize("Density=5");
    EXPECT_EQ(log.find("ERROR"), std::string::npos);
    EXPECT_NE(log.find("DEBUG: PPD Density=-1\n"), std::string::npos);
    EXPECT_EQ(GetBrightness(), -1);
    EXPECT_EQ(GetContrast(), -1);
    EXPECT_EQ(HorizontalOffset(), -1);
    EXPECT_EQ(VerticalOffset(), -1);
    EXPECT_EQ(GetBinarizationAlgorithm(), -1);
    EXPECT_EQ(GetDensity(), -1);
    EXPECT_EQ(GetAfterPrintFeed(), -1);
    // Alignment is the exception, reading 1 even when no PPD could be opened.
    EXPECT_EQ(GetAlignment(), 1);
  }
}

// Both limits are inclusive. A value past them becomes 0 rather than the nearest limit: 100 stays
// 100, but 101 reads as 0.
TEST_F(SettingsTest, RangeGettersPassOnlyMinus100To100) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {{"100", 100}, {"101", 0}, {"-100", -100}, {"-101", 0}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    usePpd({{"Brightness", c.value, {c.value}},
            {"Contrast", c.value, {c.value}},
            {"HorizontalOffset", c.value, {c.value}},
            {"VerticalOffset", c.value, {c.value}}});
    initialize("");
    EXPECT_EQ(GetBrightness(), c.expected);
    EXPECT_EQ(GetContrast(), c.expected);
    EXPECT_EQ(HorizontalOffset(), c.expected);
    EXPECT_EQ(VerticalOffset(), c.expected);
    // The range check belongs to the getter, not to the stored record: for "101" GetBrightness
    // returns 0 while the record still holds 101.
    EXPECT_EQ(settingsThermalSensitivity.brightness, std::atoi(c.value));  // stored as read
  }
}

}  // namespace
