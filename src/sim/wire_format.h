#pragma once

#include <cstdint>
#include <string>

#include "sim/sim_options.h"

namespace rocof::sim {

// A field value as the relay writes it: upper-case hexadecimal, four digits
// with leading zeros when the value fits, all its digits otherwise.
std::string formatField(std::uint32_t value);

// One report on the wire: an empty line, then the six field lines, each line
// ended by a carriage return alone. The empty line is the carriage return
// that directly follows the one ending the previous report's last line. With
// four-digit fields a report is 31 characters, so that any 62 consecutive
// characters of the stream hold one whole report.
std::string makeWireText(const FieldTexts& fields);

}  // namespace rocof::sim
