#include "decode/measurement_derivation.h"

#include "decode/hex_field.h"

namespace rocof {

namespace {

constexpr Wide TimeBaseHertz = 2000000;  // counts of the relay's time base per second
constexpr Wide FrequencyCap = 99;
constexpr Wide DegreesPerCycle = 360;
constexpr double RocofStep = 0.05;  // Hz/second per step, as the nearest double

Real field(const LineTable& lineTable, int slot) {
  return decodeHexField(lineTable[static_cast<std::size_t>(slot)]);
}

}  // namespace

VectorShiftCounts deriveVectorShift(const LineTable& lineTable, MeasurementSet& values) {
  const Real periodCount = field(lineTable, 1);
  values.frequency = storeReal(divide(TimeBaseHertz, periodCount));
  if (values.frequency > FrequencyCap) values.frequency = storeReal(FrequencyCap);

  values.vectorShiftLimit = storeReal(DegreesPerCycle * divide(field(lineTable, 2), periodCount));

  return {periodCount, field(lineTable, 3)};
}

Real deriveRocof(const LineTable& lineTable, MeasurementSet& values) {
  values.rocofLimit = storeReal(static_cast<Wide>(RocofStep) * field(lineTable, 4));
  values.rocofPresent = storeReal(static_cast<Wide>(RocofStep) * field(lineTable, 5));
  values.rocofTripped = storeReal(static_cast<Wide>(RocofStep) * field(lineTable, 6));
  return values.rocofTripped;
}

}  // namespace rocof
