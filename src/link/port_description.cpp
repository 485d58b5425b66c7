#include "link/port_description.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "common/whole_number.h"

namespace rocof {
namespace {

constexpr std::size_t DeviceNameLength = 5;  // "COMn:"

char upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

std::string_view trimmed(std::string_view field) {
  while (!field.empty() && isBlank(field.front())) field.remove_prefix(1);
  while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
  return field;
}

// A number of the description: one to five digits, leading zeros included.
std::optional<int> fieldNumber(std::string_view text) {
  if (text.size() > 5) return std::nullopt;
  const auto value = wholeNumber(text, 0, 99999);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

bool takeSpeed(std::string_view field, LineSettings& settings) {
  static constexpr std::array Speeds{75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600};
  const auto speed = fieldNumber(field);
  if (!speed || std::find(Speeds.begin(), Speeds.end(), *speed) == Speeds.end()) return false;
  settings.speed = *speed;
  settings.stopBits = *speed > 110 ? 2 : 1;
  return true;
}

bool takeParity(std::string_view field, LineSettings& settings) {
  if (field.size() != 1) return false;
  const char letter = upper(field.front());
  if (std::string_view("SOMEN").find(letter) == std::string_view::npos) return false;
  settings.parity = letter;
  return true;
}

bool takeDataBits(std::string_view field, LineSettings& settings) {
  const auto bits = fieldNumber(field);
  if (!bits || *bits < 5 || *bits > 8) return false;
  settings.dataBits = *bits;
  return true;
}

bool takeStopBits(std::string_view field, LineSettings& settings) {
  const auto bits = fieldNumber(field);
  if (!bits || (*bits != 1 && *bits != 2)) return false;
  settings.stopBits = *bits;
  return true;
}

// Option words: RS (RTS off), CS[n], DS[n], CD[n] (handshake time-outs in
// ms), LF, PE, ASC, BIN. They are accepted; only RS and the time-outs change
// how the port is opened.
bool takeOption(std::string_view field, LineSettings& settings) {
  const std::string word = upperCase(field);
  if (word == "RS") {
    settings.rts = false;
    return true;
  }
  if (word == "LF" || word == "PE" || word == "ASC" || word == "BIN") return true;
  const std::string_view name = std::string_view(word).substr(0, 2);
  int* timeout = name == "CS"   ? &settings.ctsTimeout
                 : name == "DS" ? &settings.dsrTimeout
                 : name == "CD" ? &settings.cdTimeout
                                : nullptr;
  if (timeout == nullptr) return false;
  const std::string_view digits = std::string_view(word).substr(2);
  if (digits.empty()) return true;
  const auto milliseconds = fieldNumber(digits);
  if (!milliseconds) return false;
  *timeout = *milliseconds;
  return true;
}

std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = text.find(',');
    fields.push_back(trimmed(text.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<int> portNumberOf(std::string_view description) {
  if (description.size() < DeviceNameLength) return std::nullopt;
  const std::string name = upperCase(description.substr(0, DeviceNameLength));
  if (name == "COM1:") return 1;
  if (name == "COM2:") return 2;
  return std::nullopt;
}

std::optional<LineSettings> parseLineSettings(std::string_view description) {
  LineSettings settings;
  if (!portNumberOf(description)) return std::nullopt;
  const std::string_view rest = description.substr(DeviceNameLength);
  if (trimmed(rest).empty()) return settings;

  const std::vector<std::string_view> fields = splitFields(rest);
  // A comma with nothing after it is not well formed.
  if (fields.size() > 1 && fields.back().empty()) return std::nullopt;
  using Taker = bool (*)(std::string_view, LineSettings&);
  static constexpr std::array<Taker, 4> Positional{takeSpeed, takeParity, takeDataBits,
                                                   takeStopBits};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i < Positional.size()) {
      if (!fields[i].empty() && !Positional[i](fields[i], settings)) return std::nullopt;
    } else if (!takeOption(fields[i], settings)) {
      return std::nullopt;
    }
  }
  return settings;
}

bool isAccessModeLetter(std::string_view mode) {
  return mode.size() == 1 &&
         std::string_view("ABIOR").find(upper(mode.front())) != std::string_view::npos;
}

}  // namespace rocof
