#include "report/disturbance_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "report/journal_scan.h"
#include "report/report_page.h"

namespace rocof {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A record written by hand as the recorder lays it out: six analog
// channels (frequency, vector-shift limit and tripped, R.O.C.O.F. limit,
// present and tripped), two status channels, the data file's time stamps
// as the timing, the first sample at 18:11:53 UTC.
const std::string Cfg =
    "rocof-viewer,ttyUSB0,2013\r\n"
    "8,6A,2D\r\n"
    "1,frequency,,,Hz,0.001,40,0,0,99998,1,1,P\r\n"
    "2,vector limit,,,deg,0.01,0,0,0,99998,1,1,P\r\n"
    "3,vector tripped,,,deg,0.01,0,0,0,99998,1,1,P\r\n"
    "4,rocof limit,,,Hz/s,0.01,0,0,0,99998,1,1,P\r\n"
    "5,rocof present,,,Hz/s,0.001,-5,0,0,99998,1,1,P\r\n"
    "6,rocof tripped,,,Hz/s,0.01,0,0,0,99998,1,1,P\r\n"
    "1,vector trip,,,0\r\n"
    "2,rocof trip,,,0\r\n"
    "50\r\n"
    "0\r\n"
    "0,4\r\n"
    "22/12/2026,18:11:53.000000\r\n"
    "22/12/2026,18:11:53.318000\r\n"
    "ASCII\r\n"
    "1\r\n"
    "0,0\r\n"
    "0,0\r\n";
const std::string Dat =
    "1,0,9996,800,0,50,5250,0,0,0\r\n"
    "2,500000,9990,800,1010,50,5100,0,1,0\r\n"
    "3,1000000,99999,800,0,50,99999,0,0,0\r\n"
    "4,1500000,9950,800,0,50,4200,0,0,0\r\n";
// 2026-12-22T18:11:53Z
constexpr std::int64_t First = 1797963113000;

TEST(DisturbanceRecord, ScalesEachChannelByItsAAndB) {
  RecordLayout layout;
  ASSERT_EQ(readRecordLayout(Cfg, layout), "");
  EXPECT_EQ(layout.firstSampleMs, First);
  ASSERT_EQ(layout.a.size(), 6u);
  const auto sample = plottedSample(layout, "2,500000,9990,800,1010,50,5100,0,1,0");
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(sample->unixMs, First + 500);
  EXPECT_DOUBLE_EQ(*sample->frequency, 49.99);
  EXPECT_NEAR(*sample->rocofPresent, 0.1, 1e-12);
  // The missing-value code is no value.
  const auto missing = plottedSample(layout, "3,1000000,99999,800,0,50,99999,0,0,0");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->frequency.has_value());
  EXPECT_FALSE(missing->rocofPresent.has_value());
  EXPECT_FALSE(plottedSample(layout, "4,1500000,9950").has_value());
}

TEST(DisturbanceRecord, RefusesAConfigurationItCannotRead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "no channel counts"},
      {"station,dev,2013\r\nlots,of,channels\r\n", "channel counts that cannot be read"},
      {"station,dev,2013\r\n8,6A,2D\r\n1,frequency,,,Hz\r\n", "an analog channel line"},
      {Cfg.substr(0, Cfg.find("22/12/2026")), "no time of the first sample"},
  };
  for (const auto& [cfg, problem] : cases) {
    RecordLayout layout;
    EXPECT_THAT(readRecordLayout(cfg, layout), HasSubstr(problem)) << cfg;
  }
  EXPECT_TRUE(isRecordName("20261222T181153.318Z-vector.cfg"));
  EXPECT_TRUE(isRecordName("20261222T181153.318Z-vector"));
  EXPECT_EQ(recordStem("20261222T181153.318Z-vector.cfg"), "20261222T181153.318Z-vector");
  EXPECT_EQ(recordStem("20261222T181153.318Z-vector"), "20261222T181153.318Z-vector");
  for (const char* name :
       {"../events.csv", "a/b.cfg", ".cfg", "x.dat", "", "..", "../x", "x.cfg.cfg"}) {
    EXPECT_FALSE(isRecordName(name)) << name;
  }
}

class RecordJournal final : public JournalSource {
 public:
  std::map<std::string, std::string> files;
  std::string fileNames(std::vector<std::string>& names) override {
    for (const auto& [name, text] : files) {
      if (name.find('/') == std::string::npos) names.push_back(name);
    }
    return {};
  }
  std::string read(const std::string& name, const PieceTaker& taker) override {
    const auto found = files.find(name);
    if (found == files.end()) return "no such file";
    taker(found->second);
    return {};
  }
};

TEST(DisturbanceRecord, GivesATripItsSmallPlotsInTheReport) {
  RecordJournal journal;
  journal.files["events.csv"] =
      "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock,record\n"
      ",1797963111204,1,start,,,rocof-viewer 0.1.0 listening on /dev/ttyUSB0,synced,\n"
      ",1797963113318,2,vector-trip,10.1,49.99,Vector Trip,synced,"
      "20261222T181153.318Z-vector.cfg\n"
      ",1797963118512,3,rocof-trip,0.8,49.75,R.O.C.O.F. Trip,synced,"
      "20261222T181158.512Z-rocof.cfg\n"
      ",1797963119000,4,end,,,ended by the break key (Ctrl+C),synced,\n";
  journal.files["records/20261222T181153.318Z-vector.cfg"] = Cfg;
  journal.files["records/20261222T181153.318Z-vector.dat"] = Dat;
  ScanRequest request;
  request.folder = "log";
  request.nowMs = First + 60000;
  ReportData data;
  ASSERT_EQ(scanJournal(journal, request, data), "");
  ASSERT_EQ(data.recordPlots.size(), 2u);
  // Frequency and R.O.C.O.F., each broken where the samples are missing.
  EXPECT_EQ(data.recordPlots[0].find("<svg"), 0u);
  EXPECT_NE(data.recordPlots[0].find("Record: frequency"), std::string::npos);
  EXPECT_NE(data.recordPlots[0].find("Record: R.O.C.O.F."), std::string::npos);
  EXPECT_EQ(data.recordPlots[1], "");
  EXPECT_THAT(data.notes, Contains(HasSubstr("The record 20261222T181158.512Z-rocof.cfg cannot "
                                             "be read: no such file")));
  const std::string page = reportPage(data);
  EXPECT_NE(
      page.find("<td>20261222T181153.318Z-vector.cfg</td></tr>\n<tr class=\"record\"><td></td>"
                "<td colspan=\"7\"><svg"),
      std::string::npos);
}

}  // namespace
}  // namespace rocof
