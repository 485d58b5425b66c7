#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "publish/publish_feed.h"

namespace rocof {

// A publisher of the run to a broker, as the run starts, reads and ends it.
// The feed's calls come from the program's thread and only copy; the rest
// runs on the publisher's own thread.
class Publisher : public PublishFeed {
 public:
  // How the publisher says what goes wrong, from its own thread.
  using Say = std::function<void(const std::string&)>;

  // Starts the publisher's thread. Empty on success, otherwise a warning to
  // tell (the run goes on, and the publisher keeps trying).
  [[nodiscard]] virtual std::string start() = 0;
  // Sends what it can within `longest`, then ends. Returns a sentence
  // naming the events the broker did not take, or empty.
  [[nodiscard]] virtual std::string finish(std::chrono::milliseconds longest) = 0;
  // Whether finish() gave up on the thread: the process must then end
  // without destroying the publisher.
  [[nodiscard]] virtual bool stuck() const = 0;
  // From any thread, at once: whether the broker is connected, and how many
  // events it has not yet acknowledged.
  [[nodiscard]] virtual bool connected() const = 0;
  [[nodiscard]] virtual std::uint64_t unsentEvents() const = 0;
};

}  // namespace rocof
