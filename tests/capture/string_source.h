#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "capture/timing_reader.h"

namespace rocof::testing {

// Reads `text` in pieces of at most `piece` bytes.
inline ReadSome stringSource(std::string text, std::size_t piece = 65536) {
  auto at = std::make_shared<std::size_t>(0);
  return [text = std::move(text), piece, at](char* buffer, std::size_t capacity) {
    const std::size_t count = std::min({capacity, piece, text.size() - *at});
    std::memcpy(buffer, text.data() + *at, count);
    *at += count;
    return count;
  };
}

}  // namespace rocof::testing
