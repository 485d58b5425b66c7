#include "report/report_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/svg_plot.h"

namespace rocof {
namespace {

// 2026-12-22T18:00:00Z
constexpr std::int64_t T0 = 1797962400000;

ReportData hostileJournal() {
  ReportData data;
  data.folder = "/var/log/<b>rocof</b>";
  data.relayId = "<script>alert(1)</script>";
  data.ports = {"<script>"};
  data.fromMs = T0;
  data.toMs = T0 + 60000;
  data.madeMs = T0 + 120000;
  ReportRun run;
  run.startMs = T0;
  run.port = "<script>";
  run.version = "rocof-viewer 0.1.0";
  run.endMs = T0 + 60000;
  run.ending = "ended by the break key (Ctrl+C)";
  data.runs.push_back(run);
  JournalEvent trip;
  trip.unixMs = T0 + 2000;
  trip.seq = 2;
  trip.event = "vector-trip";
  trip.value = 10.097242;
  trip.frequency = 49.99625;
  trip.message = "Vector Trip of  10.10 Degrees at 18:00:02 on 12-22-2026";
  trip.record = "20261222T180002.000Z-vector.cfg";
  data.trips.push_back(trip);
  JournalEvent lost;
  lost.unixMs = T0 + 3000;
  lost.seq = 3;
  lost.event = "port-lost";
  lost.message = "serial device <script> went away";
  data.lineEvents.push_back(lost);
  data.notes.push_back("The last row of events.csv is <incomplete>.");
  data.frequency = Envelope(T0, T0 + 60000, PlotColumns, 15000);
  data.rocofPresent = data.frequency;
  data.rocofLimit = data.frequency;
  data.vectorLimit = data.frequency;
  data.vectorTripped = data.frequency;
  for (int s = 0; s <= 60; ++s) {
    const ValueSample sample{T0 + s * 1000, {50.0 - s * 0.01, 8, 0, 0.5, 0.1, 0}};
    data.frequency.add(sample.unixMs, sample.values[Frequency]);
    data.summary.add(sample, s > 0);
  }
  data.summary.countTrip("vector-trip");
  return data;
}

TEST(ReportPage, ShowsTextFromTheJournalAsTextOnly) {
  const std::string page = reportPage(hostileJournal());
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<incomplete>"), std::string::npos);
  EXPECT_NE(page.find("<td>&lt;script&gt;</td>"), std::string::npos);
  EXPECT_NE(page.find("serial device &lt;script&gt; went away"), std::string::npos);
  EXPECT_NE(page.find("<h1>Relay report: &lt;script&gt;alert(1)&lt;/script&gt;</h1>"),
            std::string::npos);
}

TEST(ReportPage, NeedsNothingFromElsewhere) {
  const std::string page = reportPage(hostileJournal());
  // The only address is the SVG namespace's name, which is never fetched.
  std::string rest = page;
  for (std::size_t at;
       (at = rest.find("xmlns=\"http://www.w3.org/2000/svg\"")) != std::string::npos;) {
    rest.erase(at, 34);
  }
  for (const char* fetching : {"http:", "https:", "//", "<link", "<img", "<script", "<iframe",
                               "<object", "src=", "href=", "url(", "@import", "@font-face"}) {
    EXPECT_EQ(rest.find(fetching), std::string::npos) << fetching;
  }
  EXPECT_NE(page.find("@page { size: A4 landscape;"), std::string::npos);
}

TEST(ReportPage, HoldsTheTripTableAndTheSummary) {
  const std::string page = reportPage(hostileJournal());
  const std::string tripRow =
      "<td>V1</td><td class=\"time\">2026-12-22T18:00:02.000Z</td><td>vector shift</td>"
      "<td class=\"number\">10.097242 degrees</td><td class=\"number\">49.99625</td>"
      "<td class=\"number\">2</td><td><span class=\"message\">Vector Trip of  10.10 Degrees "
      "at 18:00:02 on 12-22-2026</span></td><td>20261222T180002.000Z-vector.cfg</td>";
  EXPECT_NE(page.find(tripRow), std::string::npos);
  for (const char* part : {
           "<tr><th>Least frequency</th><td>49.4 Hz at 2026-12-22T18:01:00.000Z</td></tr>",
           "<tr><th>Greatest frequency</th><td>50 Hz at 2026-12-22T18:00:00.000Z</td></tr>",
           "<tr><th>Mean frequency</th><td>49.7000 Hz</td></tr>",
           // Below 49.5 from 18:00:51 (49.49) to 18:01:00.
           "<tr><th>Time outside 49.5&ndash;50.5 Hz</th><td>9 s (15.00 % of the time covered)</td>",
           "<tr><th>Vector shift trips</th><td>1</td></tr>",
           "<tr><th>R.O.C.O.F. trips</th><td>0</td></tr>",
           "<tr><th>Clock</th><td>not known",
           ">V1</text>",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

TEST(ReportPage, ListsTheFirstLineEventsOfAVeryNoisyLine) {
  ReportData data = hostileJournal();
  JournalEvent burst;
  burst.event = "line-error";
  for (int i = 0; i < 2500; ++i) {
    burst.unixMs = T0 + i;
    burst.message = "burst " + std::to_string(i);
    data.lineEvents.push_back(burst);
  }
  const std::string page = reportPage(data);
  EXPECT_NE(page.find("<td>burst 1998</td>"), std::string::npos);
  EXPECT_EQ(page.find("<td>burst 1999</td>"), std::string::npos);
  EXPECT_NE(page.find("<p>501 later line events are not listed here"), std::string::npos);
}

TEST(DurationText, WritesDaysHoursMinutesAndSeconds) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0 s"},
      {45999, "45 s"},
      {185000, "3 min 05 s"},
      {3725000, "1 h 02 min 05 s"},
      {3 * 86400000LL + 4 * 3600000, "3 d 4 h 00 min 00 s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(durationText(ms), text) << ms;
}

}  // namespace
}  // namespace rocof
