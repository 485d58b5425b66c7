#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace rocof {
namespace {

TEST(SystemClock, GivesTheInstantInMillisecondsOfUtc) {
  SystemClock clock;
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::int64_t now = clock.unixMilliseconds();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  // The same second as the local time of the trip stamps.
  const std::time_t seconds = static_cast<std::time_t>(now / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  const LocalTime stamp = clock.now();
  const int stampSecond = (stamp.hour * 60 + stamp.minute) * 60 + stamp.second;
  const int instantSecond = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  EXPECT_LE((stampSecond - instantSecond + 86400) % 86400, 1);
}

}  // namespace
}  // namespace rocof
