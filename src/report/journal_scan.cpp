#include "report/journal_scan.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "journal/csv_fields.h"
#include "journal/journal_rows.h"
#include "journal/row_text.h"
#include "report/disturbance_record.h"
#include "report/line_splitter.h"
#include "report/svg_plot.h"
#include "report/time_argument.h"

namespace rocof {
namespace {

constexpr std::int64_t DayMs = 86400000;

// The first instant of a "YYYY-MM-DD" date.
std::int64_t timeOfDate(const std::string& date) {
  return timeArgument(date, false).value_or(0);
}

bool isTrip(const std::string& event) {
  return event == "vector-trip" || event == "rocof-trip";
}

bool isLineEvent(const std::string& event) {
  return event == "line-error" || event == "overflow" || event == "port-lost" ||
         event == "port-back" || event == "log-gap";
}

// The events after which the values do not go on the same line.
bool breaksLine(const std::string& event) {
  return event == "start" || event == "end" || event == "port-lost" || event == "port-back";
}

std::string plural(std::uint64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// Rows a file gave that the report leaves out, counted per reason.
struct LeftOut {
  std::uint64_t unreadable = 0;
  std::uint64_t future = 0;
  std::uint64_t outOfOrder = 0;
};

struct ReadFile {
  std::string error;
  bool empty = true;
  bool torn = false;
  std::string header;
};

// Reads a journal file line by line: the header to `onHeader` (which says
// what is wrong with it, if anything), every later line split into fields to
// `onRow`.
template <typename HeaderTaker, typename RowTaker>
ReadFile readRows(JournalSource& source, const std::string& name, HeaderTaker onHeader,
                  RowTaker onRow, std::uint64_t& unreadable) {
  ReadFile file;
  std::vector<std::string> fields;
  bool headerSeen = false;
  bool headerGood = false;
  LineSplitter lines([&](std::string_view line) {
    file.empty = false;
    if (!headerSeen) {
      headerSeen = true;
      if (!splitCsvRow(line, fields)) {
        file.error = "its first row is not a header";
        return;
      }
      file.error = onHeader(fields);
      headerGood = file.error.empty();
      return;
    }
    if (!headerGood) return;
    if (line.empty()) return;
    if (!splitCsvRow(line, fields)) {
      ++unreadable;
      return;
    }
    onRow(fields);
  });
  const std::string error = source.read(name, [&](std::string_view piece) { lines.feed(piece); });
  if (!error.empty()) {
    file.error = error;
    return file;
  }
  if (!lines.rest().empty()) {
    file.empty = false;
    file.torn = true;
    if (!headerSeen) file.error = "it holds no whole row";
  }
  return file;
}

std::string portOfStart(const std::string& message, std::string& version) {
  constexpr std::string_view Listening = " listening on ";
  const auto at = message.find(Listening);
  if (at == std::string::npos) return message;
  version = message.substr(0, at);
  return message.substr(at + Listening.size());
}

void noteLeftOut(std::vector<std::string>& notes, const LeftOut& leftOut, const std::string& of) {
  if (leftOut.unreadable != 0) {
    notes.push_back(plural(leftOut.unreadable, "row", "rows") + " of " + of +
                    " could not be read and " + (leftOut.unreadable == 1 ? "is" : "are") +
                    " left out.");
  }
  if (leftOut.future != 0) {
    notes.push_back(plural(leftOut.future, "row", "rows") + " of " + of +
                    " stamped in the future (a wrong clock) " +
                    (leftOut.future == 1 ? "is" : "are") + " left out.");
  }
}

// Records longer than this are plotted from their first samples only.
constexpr std::size_t LongestRecord = 100000;

// The small plot of a trip's disturbance record: the frequency and the
// present R.O.C.O.F. of its seconds. Empty, with a note, when the record is
// missing or cannot be read.
std::string recordPlot(JournalSource& source, const JournalEvent& trip, const std::string& label,
                       std::int64_t gapMs, std::vector<std::string>& notes) {
  const std::string& name = trip.record;
  if (!isRecordName(name)) {
    notes.push_back("A trip row names the record '" + name + "', which is not a record's name.");
    return {};
  }
  std::string cfg;
  const std::string folder = "records/";
  if (const std::string error = source.read(folder + recordStem(name) + ".cfg",
                                            [&](std::string_view piece) { cfg.append(piece); });
      !error.empty()) {
    notes.push_back("The record " + name + " cannot be read: " + error);
    return {};
  }
  RecordLayout layout;
  if (const std::string error = readRecordLayout(cfg, layout); !error.empty()) {
    notes.push_back("The record " + name + " cannot be read: " + error + ".");
    return {};
  }
  std::vector<RecordSample> samples;
  LineSplitter rows([&](std::string_view row) {
    if (samples.size() >= LongestRecord) return;
    if (const auto sample = recordSample(layout, row)) samples.push_back(*sample);
  });
  const std::string dat = recordStem(name) + ".dat";
  if (const std::string error =
          source.read(folder + dat, [&](std::string_view piece) { rows.feed(piece); });
      !error.empty()) {
    notes.push_back("The record " + dat + " cannot be read: " + error);
    return {};
  }
  if (samples.empty()) {
    notes.push_back("The record " + dat + " holds no samples.");
    return {};
  }
  const std::int64_t fromMs = samples.front().unixMs;
  const std::int64_t toMs = std::max(samples.back().unixMs, fromMs + 1);
  const int columns = static_cast<int>(SmallPlot.area.width);
  Envelope frequency(fromMs, toMs, columns, gapMs);
  Envelope rocof(fromMs, toMs, columns, gapMs);
  for (const RecordSample& sample : samples) {
    if (sample.frequency) {
      frequency.add(sample.unixMs, *sample.frequency);
    } else {
      frequency.breakLine();
    }
    if (sample.rocofPresent) {
      rocof.add(sample.unixMs, *sample.rocofPresent);
    } else {
      rocof.breakLine();
    }
  }
  const std::vector<PlotMark> marks = {PlotMark{trip.unixMs, label}};
  return svgPlot("Record: frequency", "Hz", fromMs, toMs, {PlotSeries{&frequency, "Hz", "", 1.2}},
                 marks, SmallPlot) +
         svgPlot("Record: R.O.C.O.F.", "Hz/s", fromMs, toMs,
                 {PlotSeries{&rocof, "present", "", 1.2}}, marks, SmallPlot);
}

}  // namespace

std::string relayNameOfPort(const std::string& port) {
  std::string name = port;
  // The viewer's built-in demo relay, on a pseudo-terminal of its own.
  if (name.rfind("demo relay on ", 0) == 0) return "demo";
  constexpr std::string_view Replay = "replay of ";
  if (name.rfind(Replay, 0) == 0) name = name.substr(Replay.size());
  if (const auto scheme = name.find("://"); scheme != std::string::npos) {
    name = name.substr(scheme + 3);
    if (!name.empty() && name.front() == '[') {
      name = name.substr(
          1, name.find(']') == std::string::npos ? std::string::npos : name.find(']') - 1);
    } else {
      name = name.substr(0, name.find_first_of(":/?"));
    }
    return name.empty() ? "relay" : name;
  }
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  return name.empty() ? "relay" : name;
}

std::string scanJournal(JournalSource& source, const ScanRequest& request, ReportData& data) {
  data.folder = request.folder;
  data.madeMs = request.nowMs;
  std::vector<std::string> names;
  if (const std::string error = source.fileNames(names); !error.empty()) {
    return "cannot read " + request.folder + ": " + error;
  }
  std::sort(names.begin(), names.end());
  const bool hasEvents = std::find(names.begin(), names.end(), EventsFileName) != names.end();
  std::vector<std::string> valuesFiles;
  for (const std::string& name : names) {
    if (isValuesFileName(name)) valuesFiles.push_back(name);
  }
  if (!hasEvents && valuesFiles.empty()) {
    return request.folder + " is not a journal: it holds neither " + std::string(EventsFileName) +
           " nor values-YYYY-MM-DD.csv files";
  }
  const std::int64_t latestAllowed = request.nowMs + FutureMarginMs;

  // The events, all of them: they are few beside the values.
  std::vector<JournalEvent> events;
  if (hasEvents) {
    EventColumns columns;
    LeftOut leftOut;
    std::int64_t previousMs = INT64_MIN;
    const ReadFile file = readRows(
        source, std::string(EventsFileName),
        [&](const std::vector<std::string>& header) { return columns.readHeader(header); },
        [&](const std::vector<std::string>& fields) {
          auto row = columns.read(fields);
          if (!row) {
            ++leftOut.unreadable;
          } else if (row->unixMs > latestAllowed) {
            ++leftOut.future;
          } else {
            if (row->unixMs < previousMs) ++leftOut.outOfOrder;
            previousMs = std::max(previousMs, row->unixMs);
            events.push_back(std::move(*row));
          }
        },
        leftOut.unreadable);
    if (!file.error.empty()) {
      return request.folder + "/" + std::string(EventsFileName) +
             " is not the events file of a journal: " + file.error;
    }
    if (file.empty) data.notes.push_back(std::string(EventsFileName) + " is empty.");
    if (file.torn) {
      data.notes.push_back("The last row of " + std::string(EventsFileName) +
                           " is incomplete (the journal is being written, or was cut off) and "
                           "is left out.");
    }
    noteLeftOut(data.notes, leftOut, std::string(EventsFileName));
    if (leftOut.outOfOrder != 0) {
      data.notes.push_back(plural(leftOut.outOfOrder, "row", "rows") + " of " +
                           std::string(EventsFileName) +
                           " came earlier than the row before (the clock was set back) and " +
                           (leftOut.outOfOrder == 1 ? "is" : "are") + " shown in time order.");
    }
    std::stable_sort(
        events.begin(), events.end(),
        [](const JournalEvent& a, const JournalEvent& b) { return a.unixMs < b.unixMs; });
  } else {
    data.notes.push_back("The folder has no " + std::string(EventsFileName) +
                         ": no runs, trips or line events to show.");
  }

  // The runs, from their start and end rows.
  std::vector<ReportRun> runs;
  for (const JournalEvent& event : events) {
    if (event.event == "start") {
      if (!runs.empty() && !runs.back().endMs) {
        runs.back().ending = "no end row: the run stopped without one (a power cut or a kill)";
      }
      ReportRun run;
      run.startMs = event.unixMs;
      run.port = portOfStart(event.message, run.version);
      runs.push_back(std::move(run));
    } else if (event.event == "end" && !runs.empty() && !runs.back().endMs) {
      runs.back().endMs = event.unixMs;
      runs.back().ending = event.message;
    }
  }

  // The newest time the journal holds, for a period left open.
  std::int64_t lastDataMs = events.empty() ? INT64_MIN : events.back().unixMs;
  for (auto name = valuesFiles.rbegin(); name != valuesFiles.rend(); ++name) {
    ValueColumns columns;
    std::uint64_t unreadable = 0;
    std::int64_t lastHere = INT64_MIN;
    readRows(
        source, *name,
        [&](const std::vector<std::string>& header) { return columns.readHeader(header); },
        [&](const std::vector<std::string>& fields) {
          if (const auto sample = columns.read(fields); sample && sample->unixMs <= latestAllowed) {
            lastHere = std::max(lastHere, sample->unixMs);
          }
        },
        unreadable);
    if (lastHere != INT64_MIN) {
      lastDataMs = std::max(lastDataMs, lastHere);
      break;
    }
  }
  if (lastDataMs == INT64_MIN) return "the journal in " + request.folder + " holds no rows";

  // The period.
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
  const ReportRun* lastRun = nullptr;
  for (const ReportRun& run : runs) {
    if (!request.toMs || run.startMs < *request.toMs) lastRun = &run;
  }
  if (request.fromMs) {
    fromMs = *request.fromMs;
  } else if (lastRun != nullptr) {
    fromMs = lastRun->startMs;
  } else if (!valuesFiles.empty()) {
    const std::string& first = valuesFiles.front();  // values-YYYY-MM-DD.csv
    fromMs = timeOfDate(first.substr(7, 10));
  } else {
    fromMs = events.empty() ? lastDataMs : events.front().unixMs;
  }
  if (request.toMs) {
    toMs = *request.toMs;
  } else if (!request.fromMs && lastRun != nullptr && lastRun->endMs) {
    toMs = *lastRun->endMs;
  } else {
    toMs = lastDataMs;
  }
  if (toMs <= fromMs) toMs = fromMs + 1000;
  data.fromMs = fromMs;
  data.toMs = toMs;

  // The events of the period.
  bool synced = true;
  for (const JournalEvent& event : events) {
    if (event.unixMs > toMs) break;
    if (event.unixMs >= fromMs) {
      ++data.eventRowsChecked;
      if (isTrip(event.event)) {
        data.trips.push_back(event);
        data.summary.countTrip(event.event);
      } else if (isLineEvent(event.event)) {
        data.lineEvents.push_back(event);
      }
    }
    if (event.synced != synced) {
      if (!event.synced) {
        data.unsynced.push_back(UnsyncedSpell{std::max(event.unixMs, fromMs), event.unixMs, true});
      } else if (!data.unsynced.empty() && data.unsynced.back().open) {
        data.unsynced.back().toMs = event.unixMs;
        data.unsynced.back().open = false;
      }
      synced = event.synced;
    } else if (!event.synced && !data.unsynced.empty()) {
      data.unsynced.back().toMs = event.unixMs;
    }
  }
  // Spells over before the period are not the period's.
  std::erase_if(data.unsynced,
                [&](const UnsyncedSpell& spell) { return !spell.open && spell.toMs < fromMs; });
  for (const ReportRun& run : runs) {
    const std::int64_t runEnd = run.endMs.value_or(lastDataMs);
    if (run.startMs <= toMs && runEnd >= fromMs) {
      data.runs.push_back(run);
      if (std::find(data.ports.begin(), data.ports.end(), run.port) == data.ports.end()) {
        data.ports.push_back(run.port);
      }
    }
  }
  if (!runs.empty() && !runs.back().endMs && !data.runs.empty() &&
      data.runs.back().startMs == runs.back().startMs) {
    data.runs.back().ending = "no end row yet: the run may still be going";
    data.notes.push_back("The run that began at " + utcTimeText(runs.back().startMs) +
                         " has no end row: it may still be going, and the report holds what "
                         "the journal held when it was made.");
  }
  data.relayId = request.relayId;
  if (data.relayId.empty()) {
    data.relayId = data.ports.empty() ? "relay" : relayNameOfPort(data.ports.back());
  }

  // The values of the period, file by file in date order.
  data.frequency = Envelope(fromMs, toMs, PlotColumns, request.gapMs);
  data.vectorLimit = data.frequency;
  data.vectorTripped = data.frequency;
  data.rocofLimit = data.frequency;
  data.rocofPresent = data.frequency;
  const std::string firstName = valuesFileName(fromMs);
  const std::string lastName = valuesFileName(toMs);
  std::vector<std::string> missing;
  if (!valuesFiles.empty()) {
    const std::int64_t firstDay = std::max(fromMs, timeOfDate(valuesFiles.front().substr(7, 10)));
    const std::int64_t lastDay = std::min(toMs, timeOfDate(valuesFiles.back().substr(7, 10)));
    for (std::int64_t day = firstDay - firstDay % DayMs; day <= lastDay; day += DayMs) {
      if (!std::binary_search(valuesFiles.begin(), valuesFiles.end(), valuesFileName(day))) {
        missing.push_back(utcDateText(day));
      }
    }
  }
  if (!missing.empty()) {
    std::string note = "No values file for " + plural(missing.size(), "day", "days") + ": ";
    for (std::size_t i = 0; i < missing.size() && i < 10; ++i) {
      note += (i == 0 ? "" : ", ") + missing[i];
    }
    data.notes.push_back(note + (missing.size() > 10 ? ", ..." : "") + ".");
  }
  std::size_t nextEvent = 0;
  bool broken = true;
  std::int64_t lastMs = INT64_MIN;
  LeftOut leftOut;
  Envelope* const envelopes[ValueColumnCount] = {&data.frequency,     &data.vectorLimit,
                                                 &data.vectorTripped, &data.rocofLimit,
                                                 &data.rocofPresent,  nullptr};
  for (const std::string& name : valuesFiles) {
    if (name < firstName || name > lastName) continue;
    ValueColumns columns;
    const ReadFile file = readRows(
        source, name,
        [&](const std::vector<std::string>& header) { return columns.readHeader(header); },
        [&](const std::vector<std::string>& fields) {
          const auto sample = columns.read(fields);
          if (!sample) {
            ++leftOut.unreadable;
            return;
          }
          if (sample->unixMs > latestAllowed) {
            ++leftOut.future;
            return;
          }
          if (sample->unixMs < lastMs) {
            ++leftOut.outOfOrder;
            return;
          }
          // A start or a return comes before a value of the same millisecond,
          // an end or a loss after it.
          while (nextEvent < events.size() && (events[nextEvent].unixMs < sample->unixMs ||
                                               (events[nextEvent].unixMs == sample->unixMs &&
                                                (events[nextEvent].event == "start" ||
                                                 events[nextEvent].event == "port-back")))) {
            if (breaksLine(events[nextEvent].event)) broken = true;
            ++nextEvent;
          }
          if (sample->unixMs < fromMs || sample->unixMs > toMs) return;
          const bool joins =
              !broken && lastMs != INT64_MIN && sample->unixMs - lastMs <= request.gapMs;
          for (std::size_t i = 0; i < ValueColumnCount; ++i) {
            if (envelopes[i] == nullptr) continue;
            if (!joins) envelopes[i]->breakLine();
            envelopes[i]->add(sample->unixMs, sample->values[i]);
          }
          data.summary.add(*sample, joins);
          broken = false;
          lastMs = sample->unixMs;
        },
        leftOut.unreadable);
    if (!file.error.empty()) {
      data.notes.push_back(name + " is not a values file (" + file.error + ") and is left out.");
    } else if (file.empty) {
      data.notes.push_back(name + " is empty.");
    }
    if (file.torn && file.error.empty()) {
      data.notes.push_back("The last row of " + name +
                           " is incomplete (the journal is being written, or was cut off) and "
                           "is left out.");
    }
  }
  noteLeftOut(data.notes, leftOut, "the values files");
  if (leftOut.outOfOrder != 0) {
    data.notes.push_back(plural(leftOut.outOfOrder, "value row", "value rows") +
                         " came earlier than the row before (the clock was set back) and " +
                         (leftOut.outOfOrder == 1 ? "is" : "are") + " left out of the plots.");
  }
  if (data.summary.count() == 0) data.notes.push_back("The period holds no values.");
  for (std::size_t i = 0; i < data.trips.size(); ++i) {
    const JournalEvent& trip = data.trips[i];
    const std::string label = (trip.event == "vector-trip" ? "V" : "R") + std::to_string(i + 1);
    data.recordPlots.push_back(trip.record.empty()
                                   ? std::string()
                                   : recordPlot(source, trip, label, request.gapMs, data.notes));
  }
  return {};
}

}  // namespace rocof
