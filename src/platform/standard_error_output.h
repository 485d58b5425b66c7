#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/text.h"
#include "platform/send_queue.h"
#include "service/event_output.h"

namespace rocof {

// Writes the whole text to standard error, again after an interrupted or a
// partial write; false when a write fails (a closed pipe, a full disk).
[[nodiscard]] bool writeStandardError(std::string_view text);

// Lines on standard error for a run without a screen: each notice as one
// plain line (eventLine), and the program's own messages. A thread of its
// own writes them, so that standard error that blocks (a pipe nobody reads)
// or fails never holds up the program's thread; a line that fails is lost,
// and the run goes on.
class StandardErrorOutput final : public EventOutput {
 public:
  static constexpr std::size_t DefaultCapacity = 1024;
  using Write = std::function<bool(std::string_view)>;

  explicit StandardErrorOutput(Write write = writeStandardError,
                               std::size_t capacity = DefaultCapacity);

  void post(const EventNotice& notice) override;
  // One line, given without its line end.
  void postLine(Text line);
  // Waits up to `longest` for the lines posted so far; false when standard
  // error did not take them in time (see SendQueue::finish).
  [[nodiscard]] bool finish(std::chrono::milliseconds longest) { return queue_.finish(longest); }
  // Lines dropped because too many waited.
  [[nodiscard]] std::uint64_t dropped() const { return queue_.dropped(); }

 private:
  SendQueue<Text> queue_;
};

}  // namespace rocof
