#include "report/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rocof {
namespace {

TEST(HtmlText, KeepsTextFromFilesOutOfTheMarkup) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"serial device /dev/ttyUSB0 went away", "serial device /dev/ttyUSB0 went away"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a & b", "a &amp; b"},
      {"\"quoted\" and 'single'", "&quot;quoted&quot; and &#39;single&#39;"},
      {"&amp; already", "&amp;amp; already"},
      {"tab\there", "tab&#xFFFD;here"},
      {"caf\xc3\xa9", "caf&#xFFFD;&#xFFFD;"},
      {"", ""},
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(htmlText(text), html) << text;
}

}  // namespace
}  // namespace rocof
