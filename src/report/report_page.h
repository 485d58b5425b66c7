#pragma once

#include <string>

#include "report/report_data.h"

namespace rocof {

// The whole report as one HTML page that needs nothing else: its style sheet
// inline (with a print style for A4 landscape), its plots inline SVG, no
// script, no font, no image, nothing to fetch. Every text from the journal
// is escaped.
std::string reportPage(const ReportData& data);

// "1 h 02 min 05 s", "45 s", "3 d 4 h 00 min 00 s": a duration in whole seconds.
std::string durationText(std::int64_t ms);

// The shortest decimal that reads back as the value: 49.99625, 0.8, 10.
std::string decimalText(double value);

}  // namespace rocof
