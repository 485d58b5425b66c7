#include "service/event_line.h"

#include "journal/row_text.h"

namespace rocof {

Text escapedText(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  Text escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          escaped += "\\x";
          escaped += Hex[byte >> 4];
          escaped += Hex[byte & 0xf];
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

Text eventLine(const EventNotice& notice) {
  Text line = utcTimeText(notice.unixMs) + " " + Text(eventName(notice.kind)) + ": " +
              escapedText(notice.message);
  if (notice.frequency) line += ", frequency " + shortestDecimal(*notice.frequency) + " Hz";
  return line;
}

}  // namespace rocof
