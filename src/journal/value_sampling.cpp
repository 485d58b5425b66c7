#include "journal/value_sampling.h"

namespace rocof {

std::int64_t ValueSampling::intervalOf(std::int64_t unixMs) const {
  const std::int64_t quotient = unixMs / intervalMs_;
  return quotient * intervalMs_ > unixMs ? quotient - 1 : quotient;
}

std::optional<ValueRow> ValueSampling::offer(const ValueRow& row) {
  if (intervalMs_ <= 0) return row;
  std::optional<ValueRow> kept;
  // A report of another interval (a later one, or an earlier one after the
  // clock was set back) closes the interval of the waiting row.
  if (waiting_ && intervalOf(waiting_->unixMs) != intervalOf(row.unixMs)) kept = waiting_;
  waiting_ = row;
  return kept;
}

std::optional<ValueRow> ValueSampling::closeIfOver(std::int64_t nowMs) {
  if (!waiting_ || intervalMs_ <= 0 || intervalOf(nowMs) <= intervalOf(waiting_->unixMs)) {
    return std::nullopt;
  }
  return close();
}

std::optional<ValueRow> ValueSampling::close() {
  std::optional<ValueRow> closed = waiting_;
  waiting_.reset();
  return closed;
}

std::optional<std::int64_t> ValueSampling::deadline() const {
  if (!waiting_) return std::nullopt;
  return intervalEnd(waiting_->unixMs);
}

std::optional<std::int64_t> ValueSampling::intervalEnd(std::int64_t unixMs) const {
  if (intervalMs_ <= 0) return std::nullopt;
  return (intervalOf(unixMs) + 1) * intervalMs_;
}

}  // namespace rocof
