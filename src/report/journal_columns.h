#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rocof {

// An event row as the report reads it back.
struct JournalEvent {
  std::int64_t unixMs = 0;
  std::uint64_t seq = 0;
  std::string event;  // the `event` column's word: "start", "vector-trip", ...
  std::optional<double> value;
  std::optional<double> frequency;
  std::string message;
  bool synced = true;
  std::string record;  // the disturbance record's file name, when the row has one
};

// The six values of a values row, in the journal's order.
enum ValueColumn {
  Frequency,
  VectorLimit,
  VectorTripped,
  RocofLimit,
  RocofPresent,
  RocofTripped,
};
inline constexpr std::size_t ValueColumnCount = 6;

struct ValueSample {
  std::int64_t unixMs = 0;
  std::array<double, ValueColumnCount> values{};
};

// Where each column the report reads sits in a file's rows, found by the
// header's names, so that a column added later (at the end or elsewhere)
// changes nothing. `problem` says which needed column the header lacks.
class EventColumns {
 public:
  std::string readHeader(const std::vector<std::string>& header);
  std::optional<JournalEvent> read(const std::vector<std::string>& fields) const;

 private:
  int unixMs_ = -1, seq_ = -1, event_ = -1, value_ = -1, frequency_ = -1, message_ = -1,
      clock_ = -1, record_ = -1;
};

class ValueColumns {
 public:
  std::string readHeader(const std::vector<std::string>& header);
  std::optional<ValueSample> read(const std::vector<std::string>& fields) const;

 private:
  int unixMs_ = -1;
  std::array<int, ValueColumnCount> values_{};
};

// A whole decimal number or a decimal with a fraction, all of the text.
std::optional<std::int64_t> wholeNumber(std::string_view text);
std::optional<double> decimalNumber(std::string_view text);

}  // namespace rocof
