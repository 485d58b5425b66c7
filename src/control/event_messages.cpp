#include "control/event_messages.h"

#include "common/run_time_error.h"
#include "journal/row_text.h"

namespace rocof {

Text startMessage(const Text& version, const Text& port, const Text& relayId) {
  Text message = version + " listening on " + port;
  if (!relayId.empty()) message += " as " + relayId;
  return message;
}

Text tripMessage(const TripRecord& trip) {
  return Text(withoutTrailingBlanks(trip.message));
}

EventKind tripEventKind(const TripRecord& trip) {
  return trip.kind == TripKind::VectorShift ? EventKind::VectorTrip : EventKind::RocofTrip;
}

Text portLostMessage(const Text& port) {
  return "serial device " + port + " went away";
}

Text portBackMessage(const Text& port) {
  return "serial device " + port + " is back";
}

EventKind lineRestartEventKind(int code) {
  return code == ErrorCode::QueueOverflow ? EventKind::Overflow : EventKind::LineError;
}

Text rejectedMessage(int code) {
  Text message = "a report was rejected: error " + std::to_string(code);
  if (const std::string_view meaning = errorMeaning(code); !meaning.empty()) {
    message += ", " + Text(meaning);
  }
  return message;
}

Text lineRestartMessage(int code) {
  return code == ErrorCode::QueueOverflow
             ? "a report was lost: characters were lost because the receive queue was full"
             : "a report was lost to a line error (a framing error, an overrun or a break)";
}

}  // namespace rocof
