#include "metrics/exposition.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace rocof {
namespace {

// A run that has shown 1234 reports, with two vector-shift trips and one
// R.O.C.O.F. trip, line trouble of both kinds and one lost port.
MetricsState busyRun() {
  MetricsState state;
  state.startUnixMs = 1766732400250;
  state.reports = 1234;
  state.trips = {2, 1};
  state.lastTripUnixMs = {1766732460007, 1766732470999};
  state.lineTrouble = {3, 17};
  state.portLosses = 1;
  state.lastReportUnixMs = 1766732523456;
  state.values = {49.987f, 8.0f, 10.1f, 0.5f, -0.0625f, 0.85f};
  state.portUp = true;
  state.clockSynchronized = true;
  return state;
}

TEST(Exposition, AKnownStateGivesTheseExactBytes) {
  const std::string expected =
      "# HELP rocof_build_info The viewer's version, in its label; always 1.\n"
      "# TYPE rocof_build_info gauge\n"
      "rocof_build_info{relay=\"site-12\",version=\"0.1.0\"} 1\n"
      "# HELP rocof_start_time_seconds When the run started, in seconds since 1970.\n"
      "# TYPE rocof_start_time_seconds gauge\n"
      "rocof_start_time_seconds{relay=\"site-12\"} 1766732400.250\n"
      "# HELP rocof_frequency_hertz The frequency of the newest report.\n"
      "# TYPE rocof_frequency_hertz gauge\n"
      "rocof_frequency_hertz{relay=\"site-12\"} 49.987\n"
      "# HELP rocof_vector_shift_limit_degrees The vector-shift limit of the newest report.\n"
      "# TYPE rocof_vector_shift_limit_degrees gauge\n"
      "rocof_vector_shift_limit_degrees{relay=\"site-12\"} 8\n"
      "# HELP rocof_vector_shift_tripped_degrees The tripped vector shift of the newest "
      "report.\n"
      "# TYPE rocof_vector_shift_tripped_degrees gauge\n"
      "rocof_vector_shift_tripped_degrees{relay=\"site-12\"} 10.1\n"
      "# HELP rocof_rocof_limit_hertz_per_second The rate-of-change-of-frequency limit of the "
      "newest report.\n"
      "# TYPE rocof_rocof_limit_hertz_per_second gauge\n"
      "rocof_rocof_limit_hertz_per_second{relay=\"site-12\"} 0.5\n"
      "# HELP rocof_rocof_present_hertz_per_second The present rate of change of frequency of "
      "the newest report.\n"
      "# TYPE rocof_rocof_present_hertz_per_second gauge\n"
      "rocof_rocof_present_hertz_per_second{relay=\"site-12\"} -0.0625\n"
      "# HELP rocof_rocof_tripped_hertz_per_second The tripped rate of change of frequency of "
      "the newest report.\n"
      "# TYPE rocof_rocof_tripped_hertz_per_second gauge\n"
      "rocof_rocof_tripped_hertz_per_second{relay=\"site-12\"} 0.85\n"
      "# HELP rocof_reports_total Reports shown since the run started.\n"
      "# TYPE rocof_reports_total counter\n"
      "rocof_reports_total{relay=\"site-12\"} 1234\n"
      "# HELP rocof_trips_total Trips taken into the trip log, by kind.\n"
      "# TYPE rocof_trips_total counter\n"
      "rocof_trips_total{relay=\"site-12\",kind=\"vector\"} 2\n"
      "rocof_trips_total{relay=\"site-12\",kind=\"rocof\"} 1\n"
      "# HELP rocof_last_trip_timestamp_seconds When the newest trip of each kind was taken, "
      "in seconds since 1970.\n"
      "# TYPE rocof_last_trip_timestamp_seconds gauge\n"
      "rocof_last_trip_timestamp_seconds{relay=\"site-12\",kind=\"vector\"} 1766732460.007\n"
      "rocof_last_trip_timestamp_seconds{relay=\"site-12\",kind=\"rocof\"} 1766732470.999\n"
      "# HELP rocof_line_errors_total Poll cycles lost to line trouble, by error code: 57 a "
      "line error, 69 a lost character.\n"
      "# TYPE rocof_line_errors_total counter\n"
      "rocof_line_errors_total{relay=\"site-12\",code=\"57\"} 3\n"
      "rocof_line_errors_total{relay=\"site-12\",code=\"69\"} 17\n"
      "# HELP rocof_port_losses_total Times the port's device went away.\n"
      "# TYPE rocof_port_losses_total counter\n"
      "rocof_port_losses_total{relay=\"site-12\"} 1\n"
      "# HELP rocof_port_up 1 while the port is open and watched, else 0.\n"
      "# TYPE rocof_port_up gauge\n"
      "rocof_port_up{relay=\"site-12\"} 1\n"
      "# HELP rocof_last_report_timestamp_seconds When the newest report was shown, in "
      "seconds since 1970.\n"
      "# TYPE rocof_last_report_timestamp_seconds gauge\n"
      "rocof_last_report_timestamp_seconds{relay=\"site-12\"} 1766732523.456\n"
      "# HELP rocof_clock_synchronized 1 while the clock that stamps the trips is kept in "
      "step with a time source, else 0.\n"
      "# TYPE rocof_clock_synchronized gauge\n"
      "rocof_clock_synchronized{relay=\"site-12\"} 1\n"
      "# HELP rocof_journal_rows_lost_total Journal rows that could not be kept so far.\n"
      "# TYPE rocof_journal_rows_lost_total counter\n"
      "rocof_journal_rows_lost_total{relay=\"site-12\"} 240\n"
      "# HELP rocof_mqtt_connected 1 while the MQTT broker is connected, else 0.\n"
      "# TYPE rocof_mqtt_connected gauge\n"
      "rocof_mqtt_connected{relay=\"site-12\"} 0\n"
      "# HELP rocof_mqtt_unsent_events Events not yet delivered to the MQTT broker.\n"
      "# TYPE rocof_mqtt_unsent_events gauge\n"
      "rocof_mqtt_unsent_events{relay=\"site-12\"} 5\n";
  EXPECT_EQ(expositionText(busyRun(), {"site-12", "0.1.0"}, {240, false, 5}), expected);
}

// Only the lines of the metrics named, in their order.
std::string samplesOf(const std::string& text) {
  std::string samples;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::string line = text.substr(from, end - from);
    if (!line.starts_with("#")) samples += line.substr(0, line.find('{')) + "\n";
    from = end + 1;
  }
  return samples;
}

TEST(Exposition, WhatIsNotKnownYetIsAbsentNotZero) {
  MetricsState fresh;
  fresh.startUnixMs = 1766732400000;
  EXPECT_EQ(samplesOf(expositionText(fresh, {"demo", "0.1.0"})),
            "rocof_build_info\n"
            "rocof_start_time_seconds\n"
            "rocof_reports_total\n"
            "rocof_trips_total\nrocof_trips_total\n"
            "rocof_line_errors_total\nrocof_line_errors_total\n"
            "rocof_port_losses_total\n"
            "rocof_port_up\n"
            "rocof_clock_synchronized\n");
  // One kind of trip: the stamp of that kind only.
  MetricsState rocofOnly = busyRun();
  rocofOnly.trips = {0, 1};
  const std::string text = expositionText(rocofOnly, {"demo", "0.1.0"});
  EXPECT_EQ(text.find("rocof_last_trip_timestamp_seconds{relay=\"demo\",kind=\"vector\"}"),
            std::string::npos);
  EXPECT_NE(text.find("rocof_last_trip_timestamp_seconds{relay=\"demo\",kind=\"rocof\"} "
                      "1766732470.999\n"),
            std::string::npos);
  // Each extra alone adds its own metric at the end.
  const std::string base = samplesOf(expositionText(fresh, {"demo", "0.1.0"}));
  EXPECT_EQ(samplesOf(expositionText(fresh, {"demo", "0.1.0"}, {std::nullopt, true, std::nullopt})),
            base + "rocof_mqtt_connected\n");
  EXPECT_EQ(samplesOf(expositionText(fresh, {"demo", "0.1.0"}, {0, std::nullopt, std::nullopt})),
            base + "rocof_journal_rows_lost_total\n");
}

TEST(Exposition, LabelValuesAreEscaped) {
  struct Case {
    const char* raw;
    const char* quoted;
  };
  for (const Case& c : {
           Case{"plain-1.2_x", "plain-1.2_x"},
           Case{"a\\b", "a\\\\b"},
           Case{"say \"hi\"", "say \\\"hi\\\""},
           Case{"two\nlines", "two\\nlines"},
           Case{"\\\"\n", "\\\\\\\"\\n"},
           Case{"Zürich {x}", "Zürich {x}"},
           Case{"", ""},
       }) {
    EXPECT_EQ(escapedLabelValue(c.raw), c.quoted) << c.raw;
  }
  EXPECT_NE(expositionText(MetricsState{}, {"r\"1", "1.0\\beta"})
                .find("rocof_build_info{relay=\"r\\\"1\",version=\"1.0\\\\beta\"} 1\n"),
            std::string::npos);
}

TEST(Exposition, ValuesAndTimesAsTheFormatReadsThem) {
  struct ValueCase {
    Real value;
    const char* text;
  };
  for (const ValueCase& c : {
           ValueCase{0.0f, "0"},
           ValueCase{50.0f, "50"},
           ValueCase{49.987f, "49.987"},
           ValueCase{0.1f, "0.1"},
           ValueCase{-1.25f, "-1.25"},
           ValueCase{1e-05f, "1e-05"},
           ValueCase{3.4028235e38f, "3.4028235e+38"},
           ValueCase{16777216.0f, "16777216"},
       }) {
    EXPECT_EQ(sampleValue(c.value), c.text);
  }
  EXPECT_EQ(sampleValue(std::numeric_limits<Real>::quiet_NaN()), "NaN");
  EXPECT_EQ(sampleValue(std::numeric_limits<Real>::infinity()), "+Inf");
  EXPECT_EQ(sampleValue(-std::numeric_limits<Real>::infinity()), "-Inf");

  struct TimeCase {
    std::int64_t unixMs;
    const char* text;
  };
  for (const TimeCase& c : {
           TimeCase{0, "0.000"},
           TimeCase{1, "0.001"},
           TimeCase{999, "0.999"},
           TimeCase{1000, "1.000"},
           TimeCase{1766732400250, "1766732400.250"},
           TimeCase{-1, "-0.001"},
           TimeCase{-1500, "-1.500"},
       }) {
    EXPECT_EQ(secondsText(c.unixMs), c.text) << c.unixMs;
  }
}

}  // namespace
}  // namespace rocof
