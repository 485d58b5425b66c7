#include "link/receive_tap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

// The tap's calls as text: "[abc]" for characters, "!" for a line error.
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

TEST(TapChunk, CutsAReadWhereALineErrorArrived) {
  struct Case {
    std::string characters;
    std::string errors;  // 'x' where the character came with a line error
    std::string seen;
  };
  const std::vector<Case> cases = {
      {"abc", "...", "[abc]"},    {"abc", "x..", "![abc]"},       {"abc", ".x.", "[a]![bc]"},
      {"abc", "..x", "[ab]![c]"}, {"abc", "xxx", "![a]![b]![c]"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    TextTap tap;
    TapChunk chunk(&tap);
    for (std::size_t i = 0; i < c.characters.size(); ++i) {
      chunk.add(static_cast<std::uint8_t>(c.characters[i]), c.errors[i] == 'x');
    }
    chunk.flush();
    chunk.flush();  // nothing twice
    EXPECT_EQ(tap.seen, c.seen) << c.characters << " " << c.errors;
  }
}

}  // namespace
}  // namespace rocof
