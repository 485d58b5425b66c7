#include "metrics/connection_cap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace rocof {
namespace {

TEST(ConnectionCap, LeavesTheReserveOfDescriptorsToTheViewer) {
  struct Case {
    unsigned configured;
    std::uint64_t descriptors;
    unsigned connections;
    unsigned perAddress;
  };
  for (const Case& c : {
           // Room enough: the configured table, half of it for one address.
           Case{2048, 2048 + ReservedDescriptors, 2048, 1024},
           Case{2048, std::numeric_limits<std::uint64_t>::max(), 2048, 1024},
           // The usual soft limit, not raised: the reserve stays free.
           Case{2048, 1024, 1024 - ReservedDescriptors, (1024 - ReservedDescriptors) / 2},
           Case{2048, 256, 256 - ReservedDescriptors, (256 - ReservedDescriptors) / 2},
           // Below twice the reserve: half the descriptors.
           Case{2048, 200, 100, 50},
           Case{2048, 3, 1, 1},
           Case{2048, 0, 1, 1},
           // A smaller table than the limit allows is kept.
           Case{10, 1024, 10, 5},
           Case{1, 1024, 1, 1},
       }) {
    const ConnectionCap cap = connectionCap(c.configured, c.descriptors);
    EXPECT_EQ(cap.connections, c.connections) << c.configured << " under " << c.descriptors;
    EXPECT_EQ(cap.perAddress, c.perAddress) << c.configured << " under " << c.descriptors;
    if (c.descriptors >= 2 * std::uint64_t{ReservedDescriptors}) {
      EXPECT_LE(cap.connections + ReservedDescriptors, c.descriptors);
    }
  }
}

TEST(ConnectionCap, TheLimitAskedForHoldsTheConfiguredTable) {
  for (const unsigned configured : {1U, 64U, 2048U}) {
    EXPECT_EQ(connectionCap(configured, descriptorsFor(configured)).connections, configured);
  }
}

}  // namespace
}  // namespace rocof
