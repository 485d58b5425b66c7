#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rocof {

// Bytes waiting to go to the server, bounded: a piece that does not fit is
// dropped whole, so that what is sent is never a command cut in two.
class Outbox {
 public:
  static constexpr std::size_t Capacity = 4096;

  [[nodiscard]] bool fits(std::size_t size) const { return bytes_.size() + size <= Capacity; }
  // Appends the piece when it fits; otherwise drops it and counts it.
  void append(std::string_view piece);
  [[nodiscard]] std::string_view pending() const { return bytes_; }
  // The first `count` pending bytes were sent.
  void sent(std::size_t count) { bytes_.erase(0, count); }
  void clear() { bytes_.clear(); }
  [[nodiscard]] int dropped() const { return dropped_; }

 private:
  std::string bytes_;
  int dropped_ = 0;
};

}  // namespace rocof
