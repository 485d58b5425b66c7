#include "platform/mqtt_publisher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/fixed_clock.h"

namespace rocof {
namespace {

using testing::eventually;
using testing::FixedClock;
using ::testing::HasSubstr;

// A port of 127.0.0.1 that nothing listens on.
int closedPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

struct Lines {
  std::mutex mutex;
  std::vector<std::string> said;
  MqttPublisher::Say say() {
    return [this](const std::string& line) {
      const std::lock_guard lock(mutex);
      said.push_back(line);
    };
  }
  std::vector<std::string> all() {
    const std::lock_guard lock(mutex);
    return said;
  }
};

OutboxEvent trip(std::uint64_t seq) {
  OutboxEvent event;
  event.seq = seq;
  event.event = "vector-trip";
  event.message = "Vector Trip";
  return event;
}

TEST(MqttPublisher, WithoutABrokerKeepsTheNewestEventsUpToItsBoundAndNamesThemAtTheEnd) {
  MqttSettings settings;
  settings.url.host = "127.0.0.1";
  settings.url.port = closedPort();
  settings.relayId = "site";
  settings.queueCapacity = 3;
  FixedClock clock;
  Lines lines;
  MqttPublisher publisher(settings, clock, lines.say());
  ASSERT_EQ(publisher.start(), "");
  for (std::uint64_t seq = 1; seq <= 5; ++seq) publisher.event(trip(seq));
  EXPECT_EQ(publisher.unsentEvents(), 3u);
  ASSERT_TRUE(eventually([&] { return !lines.all().empty(); }));
  EXPECT_THAT(lines.all()[0], HasSubstr("cannot connect to the MQTT broker mqtt://127.0.0.1:"));
  EXPECT_THAT(lines.all()[0], HasSubstr("Connection refused"));
  EXPECT_FALSE(publisher.connected());
  EXPECT_EQ(publisher.finish(std::chrono::milliseconds(200)),
            "3 events not acknowledged by the MQTT broker, lost with the run (no --log)");
  EXPECT_FALSE(publisher.stuck());
}

}  // namespace
}  // namespace rocof
