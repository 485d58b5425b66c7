#include "report/report_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/digits.h"
#include "journal/journal_rows.h"
#include "journal/row_text.h"
#include "report/html_text.h"
#include "report/svg_plot.h"

namespace rocof {
namespace {

constexpr std::string_view StyleSheet = R"(
body { font-family: sans-serif; font-size: 14px; color: #000; background: #fff; margin: 1.5em; }
h1 { font-size: 1.5em; margin: 0 0 0.5em; }
h2 { font-size: 1.2em; margin: 1.2em 0 0.4em; border-bottom: 1px solid #000; }
table { border-collapse: collapse; margin: 0.3em 0 0.8em; max-width: 100%; }
th, td { border: 1px solid #888; padding: 0.15em 0.5em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
td.time { white-space: nowrap; }
table.facts th { width: 9em; }
.notes li { margin: 0.2em 0; }
.message { white-space: pre-wrap; font-family: monospace; }
table.trips td:nth-child(8) { overflow-wrap: anywhere; min-width: 8em; }
svg.plot { width: 100%; max-width: 1100px; height: auto; display: block; margin: 0 0 0.8em; }
svg.plot text { font-family: sans-serif; font-size: 12px; fill: #000; }
svg.plot text.title { font-weight: bold; font-size: 13px; }
svg.plot .line { fill: none; stroke: #000; stroke-linejoin: round; stroke-linecap: round; }
svg.plot .grid { fill: none; stroke: #bbb; stroke-width: 0.5; }
svg.plot .frame { fill: none; stroke: #000; stroke-width: 1; }
svg.plot .mark { fill: none; stroke: #000; stroke-width: 0.8; stroke-dasharray: 1 3; }
svg.plot text.mark-label { font-size: 10px; }
tr.record svg.plot { width: 430px; max-width: calc(50% - 1em); display: inline-block; margin: 0 1em 0 0; }
@media print {
  @page { size: A4 landscape; margin: 10mm; }
  body { margin: 0; font-size: 11px; }
  section { break-before: page; }
  tr, svg.plot { break-inside: avoid; }
  th { background: #fff; }
}
)";

// A line that is never quiet for long gives a row per burst even so: the
// page lists this many, so that it stays small for a month of them.
constexpr std::size_t MostLineEvents = 2000;

std::string timeText(std::int64_t unixMs) {
  return utcTimeText(unixMs);
}

bool isVectorTrip(const JournalEvent& trip) {
  return parseEventName(trip.event) == EventKind::VectorTrip;
}

std::string kindName(const std::string& event) {
  const std::optional<EventKind> kind = parseEventName(event);
  if (kind == EventKind::VectorTrip) return "vector shift";
  if (kind == EventKind::RocofTrip) return "R.O.C.O.F.";
  return event;
}

std::uint64_t tripCount(const SummaryFigures& figures, EventKind kind) {
  const auto found = figures.trips().find(std::string(eventName(kind)));
  return found == figures.trips().end() ? 0 : found->second;
}

std::string fixed(double value, int decimals) {
  std::array<char, 64> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::fixed, decimals);
  return std::string(digits.data(), end);
}

void row(std::string& page, std::string_view heading, const std::string& html) {
  page += "<tr><th>";
  page += heading;
  page += "</th><td>";
  page += html;
  page += "</td></tr>\n";
}

void cell(std::string& page, const std::string& html, bool number = false) {
  page += number ? "<td class=\"number\">" : "<td>";
  page += html;
  page += "</td>";
}

void timeCell(std::string& page, std::int64_t unixMs) {
  page += "<td class=\"time\">";
  page += timeText(unixMs);
  page += "</td>";
}

std::string optionalDecimal(const std::optional<double>& value) {
  return value ? decimalText(*value) : std::string();
}

void header(std::string& page, const ReportData& data) {
  page += "<header>\n<h1>Relay report: " + htmlText(data.relayId) + "</h1>\n";
  page += "<table class=\"facts\">\n";
  row(page, "Relay", htmlText(data.relayId));
  std::string ports;
  for (const std::string& port : data.ports) {
    ports += (ports.empty() ? "" : ", ") + htmlText(port);
  }
  row(page, "Port", ports.empty() ? "not named in the period" : ports);
  row(page, "Period",
      timeText(data.fromMs) + " to " + timeText(data.toMs) + " (" +
          durationText(data.toMs - data.fromMs) + "), UTC");
  std::string clock;
  if (data.eventRowsChecked == 0 && data.unsynced.empty()) {
    clock = "not known: no event row in the period tells it";
  } else if (data.unsynced.empty()) {
    clock = "kept in step by a time source throughout";
  } else {
    clock = "not kept in step by a time source:";
    for (const UnsyncedSpell& spell : data.unsynced) {
      clock += "<br>from " + timeText(spell.fromMs) +
               (spell.open ? " to the end of the period (no later row says it was in step)"
                           : " until the row at " + timeText(spell.toMs));
    }
  }
  row(page, "Clock", clock);
  row(page, "Journal", htmlText(data.folder));
  row(page, "Made", timeText(data.madeMs));
  page += "</table>\n";

  page += "<h2>Runs</h2>\n";
  if (data.runs.empty()) {
    page += "<p>No run of the viewer began or ended in the period.</p>\n";
  } else {
    page +=
        "<table class=\"runs\">\n<tr><th>Start</th><th>End</th><th>Port</th><th>Program</th>"
        "<th>How it ended</th></tr>\n";
    for (const ReportRun& run : data.runs) {
      page += "<tr>";
      timeCell(page, run.startMs);
      if (run.endMs) {
        timeCell(page, *run.endMs);
      } else {
        cell(page, "");
      }
      cell(page, htmlText(run.port));
      cell(page, htmlText(run.version));
      cell(page, htmlText(run.ending));
      page += "</tr>\n";
    }
    page += "</table>\n";
  }
  if (!data.notes.empty()) {
    page += "<h2>About the journal</h2>\n<ul class=\"notes\">\n";
    for (const std::string& note : data.notes) page += "<li>" + htmlText(note) + "</li>\n";
    page += "</ul>\n";
  }
  page += "</header>\n";
}

void plots(std::string& page, const ReportData& data) {
  std::vector<PlotMark> marks;
  for (std::size_t i = 0; i < data.trips.size(); ++i) {
    const JournalEvent& trip = data.trips[i];
    marks.push_back(
        PlotMark{trip.unixMs, (isVectorTrip(trip) ? "V" : "R") + std::to_string(i + 1)});
  }
  page += "<section class=\"plots\">\n<h2>Plots</h2>\n";
  page +=
      "<p>Each column of a plot spans the least to the greatest value of its time; a break in "
      "a line is a time without values. Trips are marked by dotted lines: V for vector "
      "shift, R for R.O.C.O.F., numbered as in the trip table.</p>\n";
  page += svgPlot("Frequency", "Hz", data.fromMs, data.toMs,
                  {PlotSeries{&data.frequency, "frequency", "", 1.2}}, marks);
  page += svgPlot("R.O.C.O.F.", "Hz/s", data.fromMs, data.toMs,
                  {PlotSeries{&data.rocofPresent, "present", "", 1.2},
                   PlotSeries{&data.rocofLimit, "limit", "6 3", 1}},
                  marks);
  page += svgPlot("Vector shift", "degrees", data.fromMs, data.toMs,
                  {PlotSeries{&data.vectorTripped, "tripped", "", 1.2},
                   PlotSeries{&data.vectorLimit, "limit", "6 3", 1}},
                  marks);
  page += "</section>\n";
}

void trips(std::string& page, const ReportData& data) {
  page += "<section class=\"trips\">\n<h2>Trips</h2>\n";
  if (data.trips.empty()) {
    page += "<p>No trip in the period.</p>\n</section>\n";
    return;
  }
  page +=
      "<table class=\"trips\">\n<tr><th>No.</th><th>Time (UTC)</th><th>Kind</th>"
      "<th>Value</th><th>Frequency (Hz)</th><th>seq</th><th>Message</th><th>Record</th></tr>\n";
  for (std::size_t i = 0; i < data.trips.size(); ++i) {
    const JournalEvent& trip = data.trips[i];
    const bool vector = isVectorTrip(trip);
    page += "<tr>";
    cell(page, (vector ? "V" : "R") + std::to_string(i + 1));
    timeCell(page, trip.unixMs);
    cell(page, kindName(trip.event));
    cell(page,
         trip.value ? decimalText(*trip.value) + (vector ? " degrees" : " Hz/s") : std::string(),
         true);
    cell(page, optionalDecimal(trip.frequency), true);
    cell(page, trip.seq == 0 ? std::string() : std::to_string(trip.seq), true);
    cell(page, "<span class=\"message\">" + htmlText(trip.message) + "</span>");
    cell(page, htmlText(trip.record));
    page += "</tr>\n";
    if (i < data.recordPlots.size() && !data.recordPlots[i].empty()) {
      // The record's seconds on a row of their own, below the trip's.
      page +=
          "<tr class=\"record\"><td></td><td colspan=\"7\">" + data.recordPlots[i] + "</td></tr>\n";
    }
  }
  page += "</table>\n</section>\n";
}

void lineEvents(std::string& page, const ReportData& data) {
  page += "<section class=\"line-events\">\n<h2>Line events</h2>\n";
  if (data.lineEvents.empty()) {
    page += "<p>No line error, overflow, port loss or journal gap in the period.</p>\n</section>\n";
    return;
  }
  page +=
      "<table class=\"line-events\">\n<tr><th>Time (UTC)</th><th>Event</th><th>seq</th>"
      "<th>Message</th></tr>\n";
  const std::size_t listed = std::min(data.lineEvents.size(), MostLineEvents);
  for (std::size_t i = 0; i < listed; ++i) {
    const JournalEvent& event = data.lineEvents[i];
    page += "<tr>";
    timeCell(page, event.unixMs);
    cell(page, htmlText(event.event));
    cell(page, event.seq == 0 ? std::string() : std::to_string(event.seq), true);
    cell(page, htmlText(event.message));
    page += "</tr>\n";
  }
  page += "</table>\n";
  if (listed < data.lineEvents.size()) {
    page += "<p>" + std::to_string(data.lineEvents.size() - listed) +
            " later line events are not listed here; events.csv holds them all.</p>\n";
  }
  page += "</section>\n";
}

void summary(std::string& page, const ReportData& data) {
  const SummaryFigures& figures = data.summary;
  page += "<section class=\"summary\">\n<h2>Summary</h2>\n<table class=\"summary\">\n";
  if (figures.count() == 0) {
    row(page, "Values", "none in the period");
  } else {
    row(page, "Values",
        std::to_string(figures.count()) + " rows, covering " + durationText(figures.coveredMs()));
    row(page, "Least frequency",
        decimalText(figures.leastFrequency()) + " Hz at " + timeText(figures.leastFrequencyMs()));
    row(page, "Greatest frequency",
        decimalText(figures.greatestFrequency()) + " Hz at " +
            timeText(figures.greatestFrequencyMs()));
    row(page, "Mean frequency", fixed(figures.meanFrequency(), 4) + " Hz");
    const int nominal = figures.nominalFrequency();
    const std::string band = fixed(nominal - 0.5, 1) + "&ndash;" + fixed(nominal + 0.5, 1) + " Hz";
    std::string outside = durationText(figures.outsideBandMs());
    if (figures.coveredMs() > 0) {
      outside += " (" +
                 fixed(100.0 * static_cast<double>(figures.outsideBandMs()) /
                           static_cast<double>(figures.coveredMs()),
                       2) +
                 " % of the time covered)";
    }
    row(page, "Time outside " + band, outside);
    row(page, "Largest |R.O.C.O.F.|",
        decimalText(figures.largestRocof()) + " Hz/s at " + timeText(figures.largestRocofMs()));
  }
  row(page, "Vector shift trips", std::to_string(tripCount(figures, EventKind::VectorTrip)));
  row(page, "R.O.C.O.F. trips", std::to_string(tripCount(figures, EventKind::RocofTrip)));
  page += "</table>\n</section>\n";
}

}  // namespace

std::string durationText(std::int64_t ms) {
  const std::int64_t seconds = ms / 1000;
  const std::int64_t days = seconds / 86400;
  const std::int64_t hours = seconds / 3600 % 24;
  const std::int64_t minutes = seconds / 60 % 60;
  std::string text;
  if (days > 0) text += std::to_string(days) + " d ";
  if (days > 0 || hours > 0) text += std::to_string(hours) + " h ";
  if (!text.empty()) {
    appendDigits(text, minutes, 2);
    text += " min ";
    appendDigits(text, seconds % 60, 2);
  } else if (minutes > 0) {
    text += std::to_string(minutes) + " min ";
    appendDigits(text, seconds % 60, 2);
  } else {
    text += std::to_string(seconds % 60);
  }
  return text + " s";
}

std::string decimalText(double value) {
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), end);
}

std::string reportPage(const ReportData& data) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<title>Relay report: " + htmlText(data.relayId) + ", " + timeText(data.fromMs) + " to " +
          timeText(data.toMs) + "</title>\n";
  page += "<style>";
  page += StyleSheet;
  page += "</style>\n</head>\n<body>\n";
  header(page, data);
  plots(page, data);
  trips(page, data);
  lineEvents(page, data);
  summary(page, data);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace rocof
