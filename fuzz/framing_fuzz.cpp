// Feeds arbitrary receive windows and field texts through the line framer,
// the hex field conversion and the record processing. Input: the first 62
// bytes are the window (a shorter input is padded with carriage returns); the
// rest is split at carriage returns into up to six field texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/measurement_set.h"
#include "common/run_time_error.h"
#include "decode/hex_field.h"
#include "decode/measurement_derivation.h"
#include "link/line_framer.h"
#include "link/line_table.h"

namespace {

using namespace rocof;

void require(bool condition) {
  if (!condition) std::abort();
}

bool isDigitZero(char c) {
  return c == '0' || !((c >= '1' && c <= '9') || (c >= 'A' && c <= 'F'));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Checks one conversion against what the numeral's significant positions allow.
void checkConversion(const Text& text) {
  std::size_t first = 0;
  while (first < text.size() && isDigitZero(text[first])) ++first;
  const std::size_t significant = text.size() - first;
  try {
    const Real value = decodeHexField(text);
    require(std::isfinite(value) && value >= 0);
    require(significant <= 32);  // 33 positions weigh at least 2^128
    if (significant <= 6) {      // below 2^24: exact
      std::uint32_t exact = 0;
      for (std::size_t i = first; i < text.size(); ++i) {
        exact = exact * 16 + static_cast<std::uint32_t>(hexDigit(text[i]));
      }
      require(value == static_cast<Real>(exact));
    }
  } catch (const RunTimeError& error) {
    require(error.code == ErrorCode::Overflow && significant >= 32);
  }
}

// Runs the record processing; only its own numbered failures may leave it.
void checkProcessing(const LineTable& lineTable) {
  MeasurementSet values;
  try {
    const VectorShiftCounts counts = deriveVectorShift(lineTable, values);
    require(counts.periodCount > 0 && counts.vectorTripCount >= 0);
    require(deriveRocof(lineTable, values) >= 0);
    require(values.frequency > 0 && values.frequency <= 99);
    require(values.vectorShiftLimit >= 0 && values.rocofLimit >= 0);
    require(values.rocofPresent >= 0 && values.rocofTripped >= 0);
  } catch (const RunTimeError& error) {
    require(error.code == ErrorCode::Overflow || error.code == ErrorCode::DivisionByZero);
    if (error.code == ErrorCode::DivisionByZero) {
      require(values.frequency == 0 && values.vectorShiftLimit == 0 && values.rocofLimit == 0);
    }
  }
}

void checkFraming(const Text& window) {
  LineTable lineTable;
  LineFramer framer;
  framer.resetFramer();
  const bool done = framer.scanWindow(window, lineTable);
  if (done) {
    require(framer.lineIndex() == 7 && framer.state() == FramerState::LineStart);
    checkProcessing(lineTable);
  }
  require(framer.lineIndex() >= 1 && framer.lineIndex() <= 7);
  require(framer.scanPosition() >= 1 && framer.scanPosition() <= ReceiveWindowLength + 1);
  require(done || framer.scanPosition() == ReceiveWindowLength + 1);
  for (const std::size_t slot : {0, 7, 8, 9, 10}) require(lineTable[slot].empty());
  for (const Text& line : lineTable) require(line.find('\r') == Text::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::size_t windowSize = size < ReceiveWindowLength ? size : ReceiveWindowLength;
  Text window(bytes, windowSize);
  window.resize(ReceiveWindowLength, '\r');
  checkFraming(window);

  LineTable fields;
  std::size_t slot = 1;
  for (std::size_t i = windowSize; i < size && slot <= 6; ++i) {
    if (bytes[i] == '\r') {
      ++slot;
    } else {
      fields[slot].push_back(bytes[i]);
    }
  }
  for (std::size_t k = 1; k <= 6; ++k) checkConversion(fields[k]);
  checkProcessing(fields);
  return 0;
}
