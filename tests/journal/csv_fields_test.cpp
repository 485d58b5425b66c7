#include "journal/csv_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/line_splitter.h"

namespace rocof {
namespace {

struct SplitCase {
  const char* what;
  std::string row;
  bool whole;
  std::vector<std::string> fields;
};

TEST(SplitCsvRow, ReadsFieldsAsTheJournalWritesThem) {
  const std::vector<SplitCase> cases = {
      {"plain fields", "a,b,c", true, {"a", "b", "c"}},
      {"empty fields kept in place", "1,,3,", true, {"1", "", "3", ""}},
      {"an empty row is one empty field", "", true, {""}},
      {"a quoted comma",
       "x,\"3 line errors, the last at 18:12\",synced",
       true,
       {"x", "3 line errors, the last at 18:12", "synced"}},
      {"doubled quotes", "\"say \"\"hi\"\"\",z", true, {"say \"hi\"", "z"}},
      {"an empty quoted field", "\"\",b", true, {"", "b"}},
      {"a quote left open", "a,\"never closed", false, {}},
      {"text after a closing quote", "\"a\"b,c", false, {}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string> fields = {"left", "over", "from", "before", "and", "more"};
    EXPECT_EQ(splitCsvRow(c.row, fields), c.whole) << c.what;
    if (c.whole) {
      EXPECT_EQ(fields, c.fields) << c.what;
    }
  }
}

TEST(LineSplitter, GivesTheSameLinesWhereverTheFileIsCut) {
  const std::string file = "header\r\nrow one\nrow, two\n\nlast whole\ntorn ro";
  const std::vector<std::string> expected = {"header", "row one", "row, two", "", "last whole"};
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    for (std::size_t second = cut; second <= file.size(); second += 5) {
      std::vector<std::string> lines;
      LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
      splitter.feed(std::string_view(file).substr(0, cut));
      splitter.feed(std::string_view(file).substr(cut, second - cut));
      splitter.feed(std::string_view(file).substr(second));
      EXPECT_EQ(lines, expected) << "cut at " << cut << " and " << second;
      EXPECT_EQ(splitter.rest(), "torn ro") << "cut at " << cut << " and " << second;
    }
  }
}

TEST(LineSplitter, HasNoRestWhenTheFileEndsWithALineEnd) {
  std::vector<std::string> lines;
  LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
  splitter.feed("a\nb\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(splitter.rest().empty());
}

}  // namespace
}  // namespace rocof
