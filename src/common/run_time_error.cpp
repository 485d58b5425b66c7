#include "common/run_time_error.h"

namespace rocof {

void raiseError(int code) {
  throw RunTimeError{code};
}

std::string_view errorMeaning(int code) {
  switch (code) {
    case ErrorCode::InvalidOperation:
      return "invalid operation";
    case ErrorCode::Overflow:
      return "overflow";
    case ErrorCode::OutOfMemory:
      return "out of memory";
    case ErrorCode::DivisionByZero:
      return "division by zero";
    case ErrorCode::DeviceTimeout:
      return "device timeout";
    case ErrorCode::BadFileNumber:
      return "bad file number";
    case ErrorCode::BadFileMode:
      return "bad file mode";
    case ErrorCode::ChannelAlreadyOpen:
      return "channel already open";
    case ErrorCode::DeviceIoError:
      return "device I/O error";
    case ErrorCode::BadDescription:
      return "bad port description";
    case ErrorCode::DeviceUnavailable:
      return "device unavailable";
    case ErrorCode::QueueOverflow:
      return "receive queue overflow";
    default:
      return {};
  }
}

}  // namespace rocof
