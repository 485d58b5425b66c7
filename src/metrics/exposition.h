#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metrics/metrics_state.h"

namespace rocof {

// The labels that every sample carries, and the version of build_info.
struct MetricsLabels {
  std::string relay;
  std::string version;
};

// Readings of parts that a run may leave out; each metric is absent without
// its reading.
struct MetricsExtras {
  std::optional<std::uint64_t> journalRowsLost;
  std::optional<bool> mqttConnected;
  std::optional<std::uint64_t> mqttUnsentEvents;
};

// The content type of the text exposition format, version 0.0.4.
inline constexpr std::string_view ExpositionContentType =
    "text/plain; version=0.0.4; charset=utf-8";

// The metrics of `state` in the text exposition format, version 0.0.4: a
// HELP and a TYPE line for each metric, then its samples, each line ending
// in a line feed. Values not known yet (no report, no trip of a kind) are
// left out.
[[nodiscard]] std::string expositionText(const MetricsState& state, const MetricsLabels& labels,
                                         const MetricsExtras& extras = {});

// A label value as the format quotes it: backslash, double quote and line
// feed escaped.
[[nodiscard]] std::string escapedLabelValue(std::string_view value);

// A single as the shortest decimal text that reads back as the same single
// ("49.987", "1e-05"); NaN and the infinities as the format spells them.
[[nodiscard]] std::string sampleValue(Real value);

// Milliseconds since 1970 as seconds with three decimals ("1766732400.250").
[[nodiscard]] std::string secondsText(std::int64_t unixMs);

}  // namespace rocof
