#pragma once

#include <cstdint>

namespace rocof {

// Undoes the terminal driver's error marking of received bytes: a byte with
// a framing or parity error arrives as 377 0 X, a break as 377 0 0 and a real
// byte 255 as 377 377. The state carries a sequence split between reads.
class MarkParser {
 public:
  // Calls deliver(character, lineError) for each received character.
  template <typename Deliver>
  void feed(const std::uint8_t* bytes, std::size_t count, Deliver&& deliver) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t byte = bytes[i];
      switch (state_) {
        case State::Plain:
          if (byte == Mark) {
            state_ = State::AfterMark;
          } else {
            deliver(byte, false);
          }
          break;
        case State::AfterMark:
          if (byte == Mark) {
            deliver(Mark, false);
            state_ = State::Plain;
          } else if (byte == 0) {
            state_ = State::AfterMarkZero;
          } else {  // not a marking sequence: both bytes are data
            deliver(Mark, false);
            deliver(byte, false);
            state_ = State::Plain;
          }
          break;
        case State::AfterMarkZero:
          deliver(byte, true);  // the byte as received, with its line error
          state_ = State::Plain;
          break;
      }
    }
  }

 private:
  static constexpr std::uint8_t Mark = 0377;
  enum class State { Plain, AfterMark, AfterMarkZero };
  State state_ = State::Plain;
};

}  // namespace rocof
