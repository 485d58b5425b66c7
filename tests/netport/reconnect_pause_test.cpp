#include "netport/reconnect_pause.h"

#include <gtest/gtest.h>

#include <vector>

namespace rocof {
namespace {

using std::chrono::milliseconds;

std::vector<long> pauses(ReconnectPause& pause, int count) {
  std::vector<long> taken;
  for (int i = 0; i < count; ++i) taken.push_back(static_cast<long>(pause.next().count()));
  return taken;
}

TEST(ReconnectPause, DoublesUpToTheLongest) {
  ReconnectPause pause;
  EXPECT_EQ(pauses(pause, 8),
            (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

TEST(ReconnectPause, AConnectionThatStoodStartsTheCountAgain) {
  ReconnectPause pause(milliseconds(20), milliseconds(100));
  EXPECT_EQ(pauses(pause, 3), (std::vector<long>{20, 40, 80}));
  pause.connectionEnded(milliseconds(19));  // kept up less than the first pause
  EXPECT_EQ(pauses(pause, 2), (std::vector<long>{100, 100}));
  pause.connectionEnded(milliseconds(20));
  EXPECT_EQ(pauses(pause, 3), (std::vector<long>{20, 40, 80}));
}

}  // namespace
}  // namespace rocof
