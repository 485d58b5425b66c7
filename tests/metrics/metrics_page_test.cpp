#include "metrics/metrics_page.h"

#include <gtest/gtest.h>

namespace rocof {
namespace {

class FakeMqtt final : public MetricsSource {
 public:
  bool up = true;
  std::size_t unsent = 0;
  void read(MetricsExtras& extras) const override {
    extras.mqttConnected = up;
    extras.mqttUnsentEvents = unsent;
  }
};

class FakeJournal final : public MetricsSource {
 public:
  std::uint64_t lost = 0;
  void read(MetricsExtras& extras) const override { extras.journalRowsLost = lost; }
};

TEST(MetricsPage, OnlyGetAndHeadOfTheMetricsPathAreServed) {
  MetricsSnapshot snapshot;
  const MetricsPage page(snapshot, {"demo", "0.1.0"});
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  for (const Case& c : {
           Case{"GET", "/metrics", 200},
           Case{"HEAD", "/metrics", 200},
           Case{"POST", "/metrics", 405},
           Case{"PUT", "/metrics", 405},
           Case{"DELETE", "/metrics", 405},
           Case{"get", "/metrics", 405},
           Case{"GET", "/", 404},
           Case{"GET", "/metrics/", 404},
           Case{"GET", "/Metrics", 404},
           Case{"GET", "/metricsx", 404},
           Case{"GET", "", 404},
           Case{"POST", "/other", 404},
       }) {
    const HttpAnswer answer = page.answer(c.method, c.path);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(answer.allow.empty(), c.status != 405) << c.method << " " << c.path;
    if (c.status == 200) {
      EXPECT_EQ(answer.contentType, "text/plain; version=0.0.4; charset=utf-8");
      EXPECT_EQ(answer.body, page.text());
    } else {
      EXPECT_FALSE(answer.body.empty());
      EXPECT_EQ(answer.body.find("rocof_"), std::string::npos) << answer.body;
    }
  }
  EXPECT_EQ(page.answer("POST", "/metrics").allow, "GET, HEAD");
  EXPECT_EQ(MetricsPage::tooLarge().status, 413);
}

TEST(MetricsPage, TheReadingsOfPartsTheRunHasAreReadAtEachRequest) {
  MetricsSnapshot snapshot;
  MetricsPage page(snapshot, {"site-12", "0.1.0"});
  const auto has = [&](const std::string& line) {
    return page.text().find(line + "\n") != std::string::npos;
  };
  EXPECT_FALSE(has("rocof_mqtt_connected{relay=\"site-12\"} 1"));
  EXPECT_EQ(page.text().find("journal"), std::string::npos);

  FakeMqtt mqtt;
  FakeJournal journal;
  page.add(mqtt);
  page.add(journal);
  mqtt.unsent = 3;
  EXPECT_TRUE(has("rocof_mqtt_connected{relay=\"site-12\"} 1"));
  EXPECT_TRUE(has("rocof_mqtt_unsent_events{relay=\"site-12\"} 3"));
  EXPECT_TRUE(has("rocof_journal_rows_lost_total{relay=\"site-12\"} 0"));
  mqtt.up = false;
  mqtt.unsent = 12;
  journal.lost = 240;
  EXPECT_TRUE(has("rocof_mqtt_connected{relay=\"site-12\"} 0"));
  EXPECT_TRUE(has("rocof_mqtt_unsent_events{relay=\"site-12\"} 12"));
  EXPECT_TRUE(has("rocof_journal_rows_lost_total{relay=\"site-12\"} 240"));

  MetricsState state;
  state.reports = 7;
  snapshot.publish(state);
  EXPECT_TRUE(has("rocof_reports_total{relay=\"site-12\"} 7"));
}

}  // namespace
}  // namespace rocof
