#include "metrics/metrics_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace rocof {
namespace {

// A state whose every field follows from n, so that a mixture of two is
// seen.
MetricsState stateNumber(std::uint64_t n) {
  MetricsState state;
  state.startUnixMs = 1766732400000;
  state.reports = n;
  state.trips = {n / 3, n / 5};
  state.lastTripUnixMs = {static_cast<std::int64_t>(n) * 7, static_cast<std::int64_t>(n) * 11};
  state.lineTrouble = {n / 7, n / 11};
  state.portLosses = n / 13;
  state.lastReportUnixMs = static_cast<std::int64_t>(n) * 1000;
  const auto low = static_cast<Real>(n % 4096);
  state.values = {low, low + 1, low + 2, low + 3, low + 4, low + 5};
  state.portUp = n % 2 == 1;
  state.clockSynchronized = n % 3 == 0;
  return state;
}

bool sameAs(const MetricsState& a, const MetricsState& b) {
  return a.startUnixMs == b.startUnixMs && a.reports == b.reports && a.trips == b.trips &&
         a.lastTripUnixMs == b.lastTripUnixMs && a.lineTrouble == b.lineTrouble &&
         a.portLosses == b.portLosses && a.lastReportUnixMs == b.lastReportUnixMs &&
         a.values == b.values && a.portUp == b.portUp && a.clockSynchronized == b.clockSynchronized;
}

TEST(MetricsSnapshot, AReaderGetsTheLastStatePublished) {
  MetricsSnapshot snapshot;
  EXPECT_TRUE(sameAs(snapshot.read(), MetricsState{}));
  snapshot.publish(stateNumber(41));
  snapshot.publish(stateNumber(42));
  EXPECT_TRUE(sameAs(snapshot.read(), stateNumber(42)));
}

TEST(MetricsSnapshot, ReadersUnderConstantPublishingNeverSeeAMixture) {
  MetricsSnapshot snapshot;
  snapshot.publish(stateNumber(0));
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> published{0};
  std::thread writer([&] {
    for (std::uint64_t n = 1; !stop.load(std::memory_order_relaxed); ++n) {
      snapshot.publish(stateNumber(n));
      published.store(n, std::memory_order_relaxed);
    }
  });
  std::atomic<int> mixtures{0};
  std::atomic<int> backwards{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      std::uint64_t last = 0;
      // Reads go on until the writer has published a good many states.
      for (int i = 0; i < 2000 || published.load(std::memory_order_relaxed) < 20000; ++i) {
        const MetricsState seen = snapshot.read();
        if (!sameAs(seen, stateNumber(seen.reports))) ++mixtures;
        if (seen.reports < last) ++backwards;
        last = seen.reports;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  stop = true;
  writer.join();
  EXPECT_EQ(mixtures.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_TRUE(sameAs(snapshot.read(), stateNumber(published.load())));
}

}  // namespace
}  // namespace rocof
