#include "console/size_hint.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

TEST(SizeHint, SaysAsMuchAsFitsInTheColumns) {
  const struct {
    int columns, rows;
    const char* said;
  } cases[] = {
      {100, 24, "This terminal is 100x24, smaller than the picture's 80x25: part of it is hidden"},
      {79, 25, "This terminal is 79x25, smaller than the picture's 80x25: part of it is hidden"},
      {76, 25, "This terminal is 76x25, smaller than the picture's 80x25"},
      {60, 20, "This terminal is 60x20, smaller than the picture's 80x25"},
      {56, 20, "This terminal is 56x20, smaller than the picture's 80x25"},
      {55, 20, "Terminal 55x20, smaller than the picture's 80x25"},
      {40, 10, "40x10, smaller than the picture's 80x25"},
      {38, 10, "38x10 < 80x25"},
      {13, 4, "13x4 < 80x25"},
      {10, 2, "10x2 < 80x"},  // not even the shortest fits: cut
      {1, 1, "1"},
      {0, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string said = sizeHintText(c.columns, c.rows);
    EXPECT_EQ(said, c.said) << c.columns << "x" << c.rows;
    EXPECT_LE(said.size(), static_cast<std::size_t>(c.columns)) << c.columns << "x" << c.rows;
  }
}

}  // namespace
}  // namespace rocof
