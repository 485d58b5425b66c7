#include "metrics/connection_cap.h"

#include <algorithm>

namespace rocof {

ConnectionCap connectionCap(unsigned configured, std::uint64_t descriptors) {
  const std::uint64_t room = descriptors >= 2 * std::uint64_t{ReservedDescriptors}
                                 ? descriptors - ReservedDescriptors
                                 : descriptors / 2;
  ConnectionCap cap;
  cap.connections =
      static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(configured, room)));
  cap.perAddress = std::max(1U, cap.connections / 2);
  return cap;
}

std::uint64_t descriptorsFor(unsigned configured) {
  return std::uint64_t{configured} + ReservedDescriptors;
}

}  // namespace rocof
