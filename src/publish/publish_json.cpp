#include "publish/publish_json.h"

#include <cctype>

#include "journal/row_text.h"

namespace rocof {
namespace {

constexpr std::array<std::string_view, 6> ValueNames = {"frequency_hz",       "vector_limit_deg",
                                                        "vector_tripped_deg", "rocof_limit_hz_s",
                                                        "rocof_present_hz_s", "rocof_tripped_hz_s"};

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether the text is a number as JSON writes one (no "inf", no "nan", no
// leading '+' or '.').
bool isJsonNumber(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

std::string jsonNumber(std::string_view text) {
  return isJsonNumber(text) ? std::string(text) : std::string("null");
}

// The length of the UTF-8 sequence at `i`, or 0 when none starts there.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  unsigned lowest = 0;
  if (byte >= 0xc2 && byte <= 0xdf) {
    length = 2;
    lowest = 0x80;
  } else if (byte >= 0xe0 && byte <= 0xef) {
    length = 3;
    lowest = 0x800;
  } else if (byte >= 0xf0 && byte <= 0xf4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  unsigned code = byte & (0xff >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xc0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3f);
  }
  if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string jsonString(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string json = "\"";
  json.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        json += "\\\"";
        continue;
      case '\\':
        json += "\\\\";
        continue;
      case '\n':
        json += "\\n";
        continue;
      case '\r':
        json += "\\r";
        continue;
      case '\t':
        json += "\\t";
        continue;
      case '\b':
        json += "\\b";
        continue;
      case '\f':
        json += "\\f";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      json += "\\u00";
      json += Hex[byte >> 4];
      json += Hex[byte & 0xf];
    } else if (byte < 0x80) {
      json += c;
    } else if (const std::size_t length = utf8Length(text, i); length > 0) {
      json.append(text.substr(i, length));
      i += length - 1;
    } else {
      json += "\\ufffd";
    }
  }
  json += '"';
  return json;
}

std::string valuesJson(std::int64_t unixMs, const MeasurementSet& values, bool clockSynchronized) {
  std::string json = "{\"time\":\"" + utcTimeText(unixMs) + "\"";
  for (std::size_t i = 0; i < MeasurementOrder.size(); ++i) {
    json += ",\"";
    json += ValueNames[i];
    json += "\":";
    json += jsonNumber(shortestDecimal(values.*MeasurementOrder[i]));
  }
  json += clockSynchronized ? ",\"clock\":\"synced\"}" : ",\"clock\":\"unsynced\"}";
  return json;
}

std::string eventJson(const OutboxEvent& event, const EventNotes& notes) {
  std::string json =
      "{\"seq\":" + std::to_string(event.seq) + ",\"time\":\"" + utcTimeText(event.unixMs) +
      "\",\"event\":" + jsonString(event.event) + ",\"value\":" + jsonNumber(event.value) +
      ",\"frequency\":" + jsonNumber(event.frequency) +
      ",\"message\":" + jsonString(event.message) +
      (event.clockSynchronized ? ",\"clock\":\"synced\"" : ",\"clock\":\"unsynced\"");
  if (!event.record.empty()) json += ",\"record\":" + jsonString(event.record);
  if (notes.historical) json += ",\"historical\":true";
  if (notes.lost > 0) json += ",\"lost\":" + std::to_string(notes.lost);
  if (notes.unreadableRows > 0) {
    json += ",\"unreadable_rows\":" + std::to_string(notes.unreadableRows);
  }
  json += '}';
  return json;
}

}  // namespace rocof
