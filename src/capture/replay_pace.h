#pragma once

#include <cstdint>

namespace rocof {

// Holds a replay to the capture's own pace (times a speed): a replay asks
// whether a moment of the capture has come, and waits for it.
class ReplayPace {
 public:
  virtual ~ReplayPace() = default;
  // Whether the capture's time `captureMicros` (since its start) has come.
  [[nodiscard]] virtual bool due(std::int64_t captureMicros) = 0;
  // Waits until `captureMicros` has come or wake() is called; returns
  // whether it has come.
  virtual bool waitUntil(std::int64_t captureMicros) = 0;
  // Ends a wait in progress, or the next one, early. From any thread.
  virtual void wake() = 0;
  // The capture's time now, for the viewer's clock while it waits.
  [[nodiscard]] virtual std::int64_t now() = 0;
};

}  // namespace rocof
