#include "metrics/exposition.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace rocof {

namespace {

// One metric family at a time: its HELP and TYPE lines once, then samples.
class Writer {
 public:
  Writer(std::string& out, const MetricsLabels& labels)
      : out_(out), relay_(escapedLabelValue(labels.relay)) {}

  void family(std::string_view name, std::string_view type, std::string_view help) {
    name_ = name;
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += help;
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
  }

  // A sample of the current family; `label` and `value` name one more label.
  void sample(std::string_view text, std::string_view label = {}, std::string_view value = {}) {
    out_ += name_;
    out_ += "{relay=\"";
    out_ += relay_;
    out_ += '"';
    if (!label.empty()) {
      out_ += ',';
      out_ += label;
      out_ += "=\"";
      out_ += escapedLabelValue(value);
      out_ += '"';
    }
    out_ += "} ";
    out_ += text;
    out_ += '\n';
  }

 private:
  std::string& out_;
  std::string relay_;
  std::string_view name_;
};

std::string whole(std::uint64_t value) {
  return std::to_string(value);
}

const char* flag(bool value) {
  return value ? "1" : "0";
}

constexpr std::array<std::string_view, 2> TripKinds{"vector", "rocof"};
constexpr std::array<std::string_view, 2> TroubleCodes{"57", "69"};

struct ValueMetric {
  std::string_view name;
  std::string_view help;
};

// The six values of row 7, in their order.
constexpr std::array<ValueMetric, 6> ValueMetrics{{
    {"rocof_frequency_hertz", "The frequency of the newest report."},
    {"rocof_vector_shift_limit_degrees", "The vector-shift limit of the newest report."},
    {"rocof_vector_shift_tripped_degrees", "The tripped vector shift of the newest report."},
    {"rocof_rocof_limit_hertz_per_second",
     "The rate-of-change-of-frequency limit of the newest report."},
    {"rocof_rocof_present_hertz_per_second",
     "The present rate of change of frequency of the newest report."},
    {"rocof_rocof_tripped_hertz_per_second",
     "The tripped rate of change of frequency of the newest report."},
}};

}  // namespace

std::string escapedLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string sampleValue(Real value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  (void)error;  // 32 characters hold every single
  return std::string(text.data(), end);
}

std::string secondsText(std::int64_t unixMs) {
  const std::int64_t seconds = unixMs / 1000;
  const std::int64_t millis = std::llabs(unixMs % 1000);
  std::string text = (unixMs < 0 && seconds == 0) ? "-0" : std::to_string(seconds);
  text += '.';
  text += static_cast<char>('0' + millis / 100);
  text += static_cast<char>('0' + millis / 10 % 10);
  text += static_cast<char>('0' + millis % 10);
  return text;
}

std::string expositionText(const MetricsState& state, const MetricsLabels& labels,
                           const MetricsExtras& extras) {
  std::string out;
  out.reserve(4096);
  Writer w(out, labels);
  w.family("rocof_build_info", "gauge", "The viewer's version, in its label; always 1.");
  w.sample("1", "version", labels.version);
  w.family("rocof_start_time_seconds", "gauge", "When the run started, in seconds since 1970.");
  w.sample(secondsText(state.startUnixMs));

  const bool reported = state.reports > 0;
  if (reported) {
    for (std::size_t i = 0; i < ValueMetrics.size(); ++i) {
      w.family(ValueMetrics[i].name, "gauge", ValueMetrics[i].help);
      w.sample(sampleValue(state.values.*MeasurementOrder[i]));
    }
  }
  w.family("rocof_reports_total", "counter", "Reports shown since the run started.");
  w.sample(whole(state.reports));
  w.family("rocof_trips_total", "counter", "Trips taken into the trip log, by kind.");
  for (std::size_t k = 0; k < TripKinds.size(); ++k) {
    w.sample(whole(state.trips[k]), "kind", TripKinds[k]);
  }
  if (state.trips[0] > 0 || state.trips[1] > 0) {
    w.family("rocof_last_trip_timestamp_seconds", "gauge",
             "When the newest trip of each kind was taken, in seconds since 1970.");
    for (std::size_t k = 0; k < TripKinds.size(); ++k) {
      if (state.trips[k] > 0) w.sample(secondsText(state.lastTripUnixMs[k]), "kind", TripKinds[k]);
    }
  }
  w.family("rocof_line_errors_total", "counter",
           "Poll cycles lost to line trouble, by error code: 57 a line error, 69 a lost "
           "character.");
  for (std::size_t c = 0; c < TroubleCodes.size(); ++c) {
    w.sample(whole(state.lineTrouble[c]), "code", TroubleCodes[c]);
  }
  w.family("rocof_port_losses_total", "counter", "Times the port's device went away.");
  w.sample(whole(state.portLosses));
  w.family("rocof_port_up", "gauge", "1 while the port is open and watched, else 0.");
  w.sample(flag(state.portUp));
  if (reported) {
    w.family("rocof_last_report_timestamp_seconds", "gauge",
             "When the newest report was shown, in seconds since 1970.");
    w.sample(secondsText(state.lastReportUnixMs));
  }
  w.family("rocof_clock_synchronized", "gauge",
           "1 while the clock that stamps the trips is kept in step with a time source, "
           "else 0.");
  w.sample(flag(state.clockSynchronized));
  if (extras.journalRowsLost) {
    w.family("rocof_journal_rows_lost_total", "counter",
             "Journal rows that could not be kept so far.");
    w.sample(whole(*extras.journalRowsLost));
  }
  if (extras.mqttConnected) {
    w.family("rocof_mqtt_connected", "gauge", "1 while the MQTT broker is connected, else 0.");
    w.sample(flag(*extras.mqttConnected));
  }
  if (extras.mqttUnsentEvents) {
    w.family("rocof_mqtt_unsent_events", "gauge", "Events not yet delivered to the MQTT broker.");
    w.sample(whole(*extras.mqttUnsentEvents));
  }
  return out;
}

}  // namespace rocof
