#pragma once

#include <stdexcept>
#include <string>

namespace rocof {

// A capture or its timing file that cannot be played, with a sentence
// for the user.
class CaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rocof
