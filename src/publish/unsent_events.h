#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rocof {

// The sentence at the end of a run about the `unsent` events that the
// broker did not acknowledge; empty when there are none. With a journal
// (`acknowledgedSeq`, the cursor) they are the rows after the cursor, kept
// for the next run; without one they are lost with the run.
[[nodiscard]] std::string unsentEventsText(std::uint64_t unsent,
                                           std::optional<std::uint64_t> acknowledgedSeq);

}  // namespace rocof
