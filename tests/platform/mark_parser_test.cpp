#include "platform/mark_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rocof {
namespace {

using Received = std::vector<std::pair<int, bool>>;

// Feeds the bytes in pieces of the given size, as reads might split them.
Received parse(const std::string& bytes, std::size_t piece) {
  MarkParser parser;
  Received received;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string part = bytes.substr(at, piece);
    parser.feed(reinterpret_cast<const std::uint8_t*>(part.data()), part.size(),
                [&](std::uint8_t c, bool error) { received.emplace_back(c, error); });
  }
  return received;
}

TEST(MarkParser, UndoesTheDriversMarkingWhereverTheReadsSplitIt) {
  const std::string marked = std::string("a") + "\xff\xff" + "b" + std::string("\xff\0X", 3) +
                             std::string("\xff\0\0", 3) + "c";
  const Received expected{{'a', false}, {0xff, false}, {'b', false},
                          {'X', true},  {0, true},     {'c', false}};
  for (std::size_t piece = 1; piece <= marked.size(); ++piece) {
    EXPECT_EQ(parse(marked, piece), expected) << "pieces of " << piece;
  }
}

TEST(MarkParser, AMarkFollowedByAnythingElseIsData) {
  EXPECT_EQ(parse(std::string("\xff") + "A", 1), (Received{{0xff, false}, {'A', false}}));
}

}  // namespace
}  // namespace rocof
