#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/journal_source.h"
#include "report/report_data.h"

namespace rocof {

struct ScanRequest {
  std::string folder;  // as the user named it, for messages
  std::optional<std::int64_t> fromMs;
  std::optional<std::int64_t> toMs;
  std::string relayId;  // empty: named after the port
  std::int64_t nowMs = 0;
  // More than this between two values is a gap in the plots.
  std::int64_t gapMs = 15000;
};

// Rows stamped later than this after the computer's time are taken for a
// wrong clock and left out.
inline constexpr std::int64_t FutureMarginMs = std::int64_t{5} * 60 * 1000;

// Reads the journal's events and the values of the period into `data`,
// streaming the values files so that memory does not grow with them.
// Without a period, the period is the last run in the folder. Returns why a
// report cannot be made (not a journal, a folder that cannot be read, a
// period that holds neither an event row nor a value row), or nothing; what
// it could not take as it is, it says in the data's notes.
std::string scanJournal(JournalSource& source, const ScanRequest& request, ReportData& data);

// A short name for the relay of a port: the device's file name, or the host
// of a network port's URL ("/dev/ttyUSB0" gives "ttyUSB0",
// "rfc2217://relay-box:7002" gives "relay-box", "replay of /srv/x.cap"
// gives "x.cap").
std::string relayNameOfPort(const std::string& port);

}  // namespace rocof
