#include "journal/file_tail.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rocof {
namespace {

const std::string Header = "time_utc,unix_ms,seq,event,value,frequency_hz,message,clock\n";
const std::string Row41 = "2026-12-24T07:29:09.123Z,1798097349123,41,start,,,\"a, b\",synced\n";
const std::string Row42 = "2026-12-24T07:29:10.000Z,1798097350000,42,end,,,ended,synced\n";

struct TailCase {
  const char* what;
  std::string tail;
  bool atFileStart;
  std::optional<std::size_t> complete;
  std::optional<std::uint64_t> seq;
};

TEST(ScanTail, FindsTheTornRowAndTheLastSeq) {
  const std::vector<TailCase> cases = {
      {"an empty file", "", true, std::nullopt, std::nullopt},
      {"the header alone", Header, true, Header.size(), std::nullopt},
      {"whole rows", Header + Row41 + Row42, true, (Header + Row41 + Row42).size(), 42},
      {"a torn last row", Header + Row41 + Row42.substr(0, 30), true, (Header + Row41).size(), 41},
      {"a row torn before its line end", Header + Row41 + Row42.substr(0, Row42.size() - 1), true,
       (Header + Row41).size(), 41},
      {"a torn header", Header.substr(0, 20), true, std::nullopt, std::nullopt},
      {"a last row without a number", Header + Row41 + "garbage\n", true,
       (Header + Row41 + "garbage\n").size(), 41},
      {"empty lines at the end", Header + Row42 + "\n\n", true, (Header + Row42 + "\n\n").size(),
       42},
      {"a values row has no whole third field", "time_utc,unix_ms,frequency_hz\n2026,1,49.678,8\n",
       true, 46, std::nullopt},
      // Read from the middle of a file, the first line may be the end of a
      // row whose third field only looks like a seq.
      {"a tail that starts inside a row", "9,1798,7,end,,,x,synced\n" + Row42.substr(0, 10), false,
       24, std::nullopt},
      {"a tail from the middle with a whole row", "9,1798,7,x\n" + Row42, false, 11 + Row42.size(),
       42},
      {"a tail from the middle without a line end", Row42.substr(0, 30), false, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const TailScan scan = scanTail(c.tail, c.atFileStart);
    EXPECT_EQ(scan.completeLength, c.complete) << c.what;
    EXPECT_EQ(scan.lastSeq, c.seq) << c.what;
  }
}

}  // namespace
}  // namespace rocof
