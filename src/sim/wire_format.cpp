#include "sim/wire_format.h"

namespace rocof::sim {

std::string formatField(std::uint32_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), Digits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

std::string makeWireText(const FieldTexts& fields) {
  std::string wire = "\r";
  for (const std::string& field : fields) {
    wire += field;
    wire += '\r';
  }
  return wire;
}

}  // namespace rocof::sim
