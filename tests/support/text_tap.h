#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/receive_tap.h"

namespace rocof::testing {

// A tap's calls as text: "S" when reception starts, "[abc]" for the
// characters of one call, "!" for a line error, "L" and "B" for a port lost
// and back.
class TextTap final : public ReceiveTap {
 public:
  std::string seen;
  void started(const LineSettings&) override { seen += "S"; }
  void received(const std::uint8_t* characters, std::size_t count) override {
    seen += "[" + std::string(reinterpret_cast<const char*>(characters), count) + "]";
  }
  void lineError() override { seen += "!"; }
  void portLost() override { seen += "L"; }
  void portBack() override { seen += "B"; }
};

}  // namespace rocof::testing
