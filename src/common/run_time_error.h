#pragma once

#include <string_view>

namespace rocof {

// Numbered failure codes the viewer raises.
namespace ErrorCode {
inline constexpr int InvalidOperation = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int DivisionByZero = 11;
inline constexpr int DeviceTimeout = 24;
inline constexpr int BadFileNumber = 52;
inline constexpr int BadFileMode = 54;
inline constexpr int ChannelAlreadyOpen = 55;
inline constexpr int DeviceIoError = 57;
inline constexpr int BadDescription = 64;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int QueueOverflow = 69;
}  // namespace ErrorCode

// A numbered failure (code 1 to 255). It travels as a C++ exception from the
// step that raised it to the recovery handler that is armed at that moment;
// unwinding abandons every step nested in between.
struct RunTimeError {
  int code;
};

[[noreturn]] void raiseError(int code);

// What a code means in a few words ("division by zero"); empty for a code
// the viewer does not raise.
[[nodiscard]] std::string_view errorMeaning(int code);

}  // namespace rocof
