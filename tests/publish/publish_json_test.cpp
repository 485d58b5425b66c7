#include "publish/publish_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/topic_names.h"

namespace rocof {
namespace {

struct StringCase {
  const char* what;
  std::string text;
  const char* json;
};

TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
  const std::vector<StringCase> cases = {
      {"plain", "Vector Trip of  10.10 Degrees", "\"Vector Trip of  10.10 Degrees\""},
      {"quote", "a \"b\"", "\"a \\\"b\\\"\""},
      {"backslash", "C:\\x", "\"C:\\\\x\""},
      {"line ends and tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {"backspace and form feed", "\b\f", "\"\\b\\f\""},
      {"other control characters", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"a zero byte", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"UTF-8 passes", "50 \xc2\xb0 \xe2\x82\xac", "\"50 \xc2\xb0 \xe2\x82\xac\""},
      {"a lone byte above ASCII", "a\xff", "\"a\\ufffd\""},
      {"a cut UTF-8 sequence", "\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"an overlong form", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"a surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"empty", "", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonString(c.text), c.json) << c.what;
  }
}

TEST(ValuesJson, NamesTheSixValuesAsTheJournalsValuesFileDoes) {
  EXPECT_EQ(valuesJson(1798528149123, {50.01f, 8.0f, 10.097242f, 0.5f, 0.25f, 0.8f}, true),
            "{\"time\":\"2026-12-29T07:09:09.123Z\",\"frequency_hz\":50.01,"
            "\"vector_limit_deg\":8,\"vector_tripped_deg\":10.097242,"
            "\"rocof_limit_hz_s\":0.5,\"rocof_present_hz_s\":0.25,"
            "\"rocof_tripped_hz_s\":0.8,\"clock\":\"synced\"}");
}

TEST(ValuesJson, WritesNullForAValueThatIsNoNumber) {
  const Real infinity = std::numeric_limits<Real>::infinity();
  const std::string json =
      valuesJson(0, {std::numeric_limits<Real>::quiet_NaN(), infinity, -infinity, 0, 0, 0}, false);
  EXPECT_EQ(json,
            "{\"time\":\"1970-01-01T00:00:00.000Z\",\"frequency_hz\":null,"
            "\"vector_limit_deg\":null,\"vector_tripped_deg\":null,\"rocof_limit_hz_s\":0,"
            "\"rocof_present_hz_s\":0,\"rocof_tripped_hz_s\":0,\"clock\":\"unsynced\"}");
}

OutboxEvent trip() {
  return OutboxEvent{.seq = 12,
                     .unixMs = 1798528149123,
                     .event = "vector-trip",
                     .value = "10.097242",
                     .frequency = "49.99625",
                     .message = "Vector Trip of  10.10 Degrees at 07:09:09 on 12-29-2026",
                     .clockSynchronized = true,
                     .record = {}};
}

TEST(EventJson, HoldsTheRowsFieldsInAFixedOrder) {
  EXPECT_EQ(eventJson(trip()),
            "{\"seq\":12,\"time\":\"2026-12-29T07:09:09.123Z\",\"event\":\"vector-trip\","
            "\"value\":10.097242,\"frequency\":49.99625,"
            "\"message\":\"Vector Trip of  10.10 Degrees at 07:09:09 on 12-29-2026\","
            "\"clock\":\"synced\"}");
  // A trip whose row names its disturbance record names it too, after the clock.
  OutboxEvent recorded = trip();
  recorded.record = "20261229T070909.123Z-vector";
  const EventNotes historical{.historical = true};
  EXPECT_EQ(eventJson(recorded, historical),
            "{\"seq\":12,\"time\":\"2026-12-29T07:09:09.123Z\",\"event\":\"vector-trip\","
            "\"value\":10.097242,\"frequency\":49.99625,"
            "\"message\":\"Vector Trip of  10.10 Degrees at 07:09:09 on 12-29-2026\","
            "\"clock\":\"synced\",\"record\":\"20261229T070909.123Z-vector\","
            "\"historical\":true}");
}

TEST(EventJson, AddsOnlyTheNotesThatApply) {
  OutboxEvent start;
  start.seq = 1;
  start.event = "start";
  start.message = "say \"hi\"\x01";
  start.clockSynchronized = false;
  const std::string base =
      "{\"seq\":1,\"time\":\"1970-01-01T00:00:00.000Z\",\"event\":\"start\",\"value\":null,"
      "\"frequency\":null,\"message\":\"say \\\"hi\\\"\\u0001\",\"clock\":\"unsynced\"";
  EventNotes historical;
  historical.historical = true;
  EventNotes lost;
  lost.lost = 3;
  const EventNotes all{.historical = true, .lost = 2, .unreadableRows = 5};
  EXPECT_EQ(eventJson(start), base + "}");
  EXPECT_EQ(eventJson(start, historical), base + ",\"historical\":true}");
  EXPECT_EQ(eventJson(start, lost), base + ",\"lost\":3}");
  EXPECT_EQ(eventJson(start, all), base + ",\"historical\":true,\"lost\":2,\"unreadable_rows\":5}");
}

TEST(EventJson, WritesNullForANumberFieldThatIsNoJsonNumber) {
  for (const char* text : {"", "inf", "-nan", "+1", ".5", "1.", "1e", "0x10", "01", "1,5"}) {
    OutboxEvent event = trip();
    event.value = text;
    EXPECT_NE(eventJson(event).find("\"value\":null,"), std::string::npos) << text;
  }
  for (const char* text : {"0", "-0", "1e+10", "1e-07", "-7.2", "3.4028235e+38"}) {
    OutboxEvent event = trip();
    event.value = text;
    EXPECT_NE(eventJson(event).find(std::string("\"value\":") + text + ","), std::string::npos)
        << text;
  }
}

TEST(TopicNames, AreThePrefixTheRelayAndTheKind) {
  const TopicNames topics("grid/north", "relay-7.a_b");
  EXPECT_EQ(topics.status, "grid/north/relay-7.a_b/status");
  EXPECT_EQ(topics.values, "grid/north/relay-7.a_b/values");
  EXPECT_EQ(topics.events, "grid/north/relay-7.a_b/events");
}

}  // namespace
}  // namespace rocof
