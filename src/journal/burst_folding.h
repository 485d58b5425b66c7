#pragma once

#include <cstdint>
#include <optional>

namespace rocof {

// Restarts of one kind that came close together.
struct Burst {
  std::int64_t firstMs = 0;
  std::int64_t lastMs = 0;
  std::uint64_t count = 0;
  bool clockSynchronized = true;  // the clock's state at the first restart
};

// Folds restarts of one kind into bursts, so that a noisy line gives one row
// per burst and not one per restart. A burst ends when `quietMs` pass
// without another restart, or when it has lasted `longestMs`, so that a line
// that never quietens still gives a row now and then.
class BurstFolding {
 public:
  BurstFolding(std::int64_t quietMs, std::int64_t longestMs)
      : quietMs_(quietMs), longestMs_(longestMs) {}

  // A restart at `unixMs`; returns the burst that it ends, if any.
  [[nodiscard]] std::optional<Burst> note(std::int64_t unixMs, bool clockSynchronized);
  // The open burst, when it is over at `nowMs`.
  [[nodiscard]] std::optional<Burst> closeIfOver(std::int64_t nowMs);
  // The open burst, over or not.
  [[nodiscard]] std::optional<Burst> close();
  // When the open burst is over if no restart comes.
  [[nodiscard]] std::optional<std::int64_t> deadline() const;

 private:
  [[nodiscard]] bool over(std::int64_t nowMs) const;

  std::int64_t quietMs_;
  std::int64_t longestMs_;
  std::optional<Burst> open_;
};

}  // namespace rocof
