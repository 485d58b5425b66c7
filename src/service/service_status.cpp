#include "service/service_status.h"

#include "journal/row_text.h"
#include "service/event_line.h"

namespace rocof {

Text statusText(const ServiceStatus& status) {
  Text text = "port " + escapedText(status.port);
  switch (status.state) {
    case ServiceStatus::Port::Opening:
      return text + " opening";
    case ServiceStatus::Port::Open:
      text += " open, ";
      break;
    case ServiceStatus::Port::Lost:
      text += " lost, ";
      if (status.frequency) text += "last ";
      break;
  }
  text += status.frequency ? shortestDecimal(*status.frequency) + " Hz" : "no report yet";
  text += ", " + std::to_string(status.trips) + (status.trips == 1 ? " trip" : " trips");
  return text;
}

}  // namespace rocof
