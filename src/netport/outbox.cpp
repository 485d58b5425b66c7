#include "netport/outbox.h"

namespace rocof {

void Outbox::append(std::string_view piece) {
  if (!fits(piece.size())) {
    ++dropped_;
    return;
  }
  bytes_.append(piece);
}

}  // namespace rocof
