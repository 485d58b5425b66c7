#include "metrics/metrics_state.h"

#include <cstring>
#include <thread>
#include <type_traits>

namespace rocof {

static_assert(std::is_trivially_copyable_v<MetricsState>);

void MetricsSnapshot::publish(const MetricsState& state) noexcept {
  std::array<std::uint64_t, Words> words{};
  std::memcpy(words.data(), &state, sizeof state);
  const std::uint64_t sequence = sequence_.load(std::memory_order_relaxed);
  sequence_.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t i = 0; i < Words; ++i) words_[i].store(words[i], std::memory_order_relaxed);
  sequence_.store(sequence + 2, std::memory_order_release);
}

MetricsState MetricsSnapshot::read() const noexcept {
  std::array<std::uint64_t, Words> words{};
  for (;;) {
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before % 2 == 0) {
      for (std::size_t i = 0; i < Words; ++i) words[i] = words_[i].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (sequence_.load(std::memory_order_relaxed) == before) break;
    }
    std::this_thread::yield();
  }
  MetricsState state;
  std::memcpy(static_cast<void*>(&state), words.data(), sizeof state);
  return state;
}

}  // namespace rocof
