#include "link/receive_tap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_tap.h"

namespace rocof {
namespace {

using testing::TextTap;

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

TEST(TapChunk, ALineErrorOfItsOwnCutsBetweenTheCharacters) {
  TextTap tap;
  TapChunk chunk(&tap);
  chunk.lineError();  // nothing collected yet: no empty call
  chunk.add('a', false);
  chunk.add('b', false);
  chunk.lineError();
  chunk.add('c', true);
  chunk.flush();
  EXPECT_EQ(tap.seen, "![ab]!![c]");

  TapChunk without(nullptr);
  without.add('a', true);
  without.lineError();
  without.flush();  // no tap: nothing to call, nothing to crash
}

}  // namespace
}  // namespace rocof
