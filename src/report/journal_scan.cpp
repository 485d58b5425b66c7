#include "report/journal_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

// The first instant of the day of a values file, values-YYYY-MM-DD.csv.
std::int64_t dayOfValuesFile(const std::string& name) {
  return timeArgument(name.substr(7, 10), false).value_or(0);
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

// The start row's message: "VERSION listening on PORT as RELAY"; older
// journals have no " as RELAY" (a relay id holds no blank, so the last
// " as " begins it).
void takeStartMessage(const std::string& message, ReportRun& run) {
  constexpr std::string_view Listening = " listening on ";
  constexpr std::string_view As = " as ";
  const auto at = message.find(Listening);
  if (at == std::string::npos) {
    run.port = message;
    return;
  }
  run.version = message.substr(0, at);
  run.port = message.substr(at + Listening.size());
  const auto as = run.port.rfind(As);
  if (as == std::string::npos || as + As.size() == run.port.size() ||
      run.port.find(' ', as + As.size()) != std::string::npos) {
    return;
  }
  run.relayId = run.port.substr(as + As.size());
  run.port.resize(as);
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
  std::vector<PlottedSample> samples;
  LineSplitter rows([&](std::string_view row) {
    if (samples.size() >= LongestRecord) return;
    if (const auto sample = plottedSample(layout, row)) samples.push_back(*sample);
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
  for (const PlottedSample& sample : samples) {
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

namespace {

// No time at all: before every row's.
constexpr std::int64_t NoTime = INT64_MIN;

std::string tornNote(const std::string& name) {
  return "The last row of " + name +
         " is incomplete (the journal is being written, or was cut off) and is left out.";
}

// What the report makes of an event row of a kind.
struct EventRole {
  bool trip = false;       // listed with the trips
  bool lineEvent = false;  // listed with the line events
  // The values after it do not go on the same line as those before.
  bool breaksLine = false;
  // It comes before a value of the same millisecond, not after.
  bool beforeValues = false;
};

EventRole roleOf(EventKind kind) {
  switch (kind) {
    case EventKind::Start:
      return {.breaksLine = true, .beforeValues = true};
    case EventKind::VectorTrip:
    case EventKind::RocofTrip:
      return {.trip = true};
    case EventKind::LineError:
    case EventKind::Overflow:
    case EventKind::LogGap:
      return {.lineEvent = true};
    case EventKind::PortLost:
      return {.lineEvent = true, .breaksLine = true};
    case EventKind::PortBack:
      return {.lineEvent = true, .breaksLine = true, .beforeValues = true};
    case EventKind::Rejected:
      return {};
    case EventKind::End:
      return {.breaksLine = true};
  }
  return {};
}

// A row whose word the journal does not write is neither a trip nor a line
// event, and breaks no line.
EventRole roleOf(const std::optional<EventKind>& kind) {
  return kind ? roleOf(*kind) : EventRole{};
}

// An event row, with the kind that its word names.
struct ScannedEvent {
  JournalEvent row;
  std::optional<EventKind> kind;
};

// The files of the folder that the report reads.
struct JournalFiles {
  bool hasEvents = false;
  std::vector<std::string> values;  // values-YYYY-MM-DD.csv, in date order
};

// Which files to read; why the folder is not a journal, or nothing.
std::string listFiles(JournalSource& source, const std::string& folder, JournalFiles& files) {
  std::vector<std::string> names;
  if (const std::string error = source.fileNames(names); !error.empty()) {
    return "cannot read " + folder + ": " + error;
  }
  std::sort(names.begin(), names.end());
  files.hasEvents = std::find(names.begin(), names.end(), EventsFileName) != names.end();
  std::copy_if(names.begin(), names.end(), std::back_inserter(files.values),
               [](const std::string& name) { return isValuesFileName(name); });
  if (!files.hasEvents && files.values.empty()) {
    return folder + " is not a journal: it holds neither " + std::string(EventsFileName) +
           " nor values-YYYY-MM-DD.csv files";
  }
  return {};
}

void noteEventsFile(const ReadFile& file, const LeftOut& leftOut, std::vector<std::string>& notes) {
  const std::string name(EventsFileName);
  if (file.empty) notes.push_back(name + " is empty.");
  if (file.torn) notes.push_back(tornNote(name));
  noteLeftOut(notes, leftOut, name);
  if (leftOut.outOfOrder != 0) {
    notes.push_back(plural(leftOut.outOfOrder, "row", "rows") + " of " + name +
                    " came earlier than the row before (the clock was set back) and " +
                    (leftOut.outOfOrder == 1 ? "is" : "are") + " shown in time order.");
  }
}

// The events, all of them (they are few beside the values), in time order;
// why events.csv is not an events file, or nothing.
std::string readEvents(JournalSource& source, const std::string& folder, std::int64_t latestAllowed,
                       std::vector<ScannedEvent>& events, std::vector<std::string>& notes) {
  EventColumns columns;
  LeftOut leftOut;
  std::int64_t previousMs = NoTime;
  const auto take = [&](const std::vector<std::string>& fields) {
    auto row = columns.read(fields);
    if (!row) {
      ++leftOut.unreadable;
    } else if (row->unixMs > latestAllowed) {
      ++leftOut.future;
    } else {
      if (row->unixMs < previousMs) ++leftOut.outOfOrder;
      previousMs = std::max(previousMs, row->unixMs);
      const std::optional<EventKind> kind = parseEventName(row->event);
      events.push_back(ScannedEvent{std::move(*row), kind});
    }
  };
  const ReadFile file = readRows(
      source, std::string(EventsFileName),
      [&](const std::vector<std::string>& header) { return columns.readHeader(header); }, take,
      leftOut.unreadable);
  if (!file.error.empty()) {
    return folder + "/" + std::string(EventsFileName) +
           " is not the events file of a journal: " + file.error;
  }
  noteEventsFile(file, leftOut, notes);
  std::stable_sort(events.begin(), events.end(), [](const ScannedEvent& a, const ScannedEvent& b) {
    return a.row.unixMs < b.row.unixMs;
  });
  return {};
}

// The runs, from their start and end rows.
std::vector<ReportRun> runsOf(const std::vector<ScannedEvent>& events) {
  std::vector<ReportRun> runs;
  for (const auto& [event, kind] : events) {
    const bool open = !runs.empty() && !runs.back().endMs;
    if (kind == EventKind::Start) {
      if (open) {
        runs.back().ending = "no end row: the run stopped without one (a power cut or a kill)";
      }
      ReportRun run;
      run.startMs = event.unixMs;
      takeStartMessage(event.message, run);
      runs.push_back(std::move(run));
    } else if (kind == EventKind::End && open) {
      runs.back().endMs = event.unixMs;
      runs.back().ending = event.message;
    }
  }
  return runs;
}

// The newest time of the rows the report takes, for a period left open: the
// last event's, or the last value's of the newest values file that holds
// one; NoTime when the journal holds no rows.
std::int64_t newestTime(JournalSource& source, const std::vector<std::string>& valuesFiles,
                        const std::vector<ScannedEvent>& events, std::int64_t latestAllowed) {
  const std::int64_t lastEventMs = events.empty() ? NoTime : events.back().row.unixMs;
  for (auto name = valuesFiles.rbegin(); name != valuesFiles.rend(); ++name) {
    ValueColumns columns;
    std::uint64_t unreadable = 0;
    std::int64_t lastHere = NoTime;
    readRows(
        source, *name,
        [&](const std::vector<std::string>& header) { return columns.readHeader(header); },
        [&](const std::vector<std::string>& fields) {
          if (const auto sample = columns.read(fields); sample && sample->unixMs <= latestAllowed) {
            lastHere = std::max(lastHere, sample->unixMs);
          }
        },
        unreadable);
    if (lastHere != NoTime) return std::max(lastEventMs, lastHere);
  }
  return lastEventMs;
}

struct Period {
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
};

// The last run that began before `toMs`, or the last of all; null when
// there is none.
const ReportRun* lastRunBefore(const std::vector<ReportRun>& runs,
                               const std::optional<std::int64_t>& toMs) {
  const ReportRun* last = nullptr;
  for (const ReportRun& run : runs) {
    if (!toMs || run.startMs < *toMs) last = &run;
  }
  return last;
}

// The period asked for; without a start, that of the last run that began
// before its end, or else all the journal holds.
Period periodOf(const ScanRequest& request, const std::vector<ReportRun>& runs,
                const std::vector<std::string>& valuesFiles,
                const std::vector<ScannedEvent>& events, std::int64_t lastDataMs) {
  const ReportRun* lastRun = lastRunBefore(runs, request.toMs);
  Period period;
  if (request.fromMs) {
    period.fromMs = *request.fromMs;
  } else if (lastRun != nullptr) {
    period.fromMs = lastRun->startMs;
  } else if (!valuesFiles.empty()) {
    period.fromMs = dayOfValuesFile(valuesFiles.front());
  } else {
    period.fromMs = events.empty() ? lastDataMs : events.front().row.unixMs;
  }
  if (request.toMs) {
    period.toMs = *request.toMs;
  } else if (!request.fromMs && lastRun != nullptr && lastRun->endMs) {
    period.toMs = *lastRun->endMs;
  } else {
    period.toMs = lastDataMs;
  }
  if (period.toMs <= period.fromMs) period.toMs = period.fromMs + 1000;
  return period;
}

// The period as the command line asked for it: "from A to B", "from A on"
// when it has no end, "up to B" when it has no start.
std::string periodText(const ScanRequest& request, Period period) {
  if (!request.fromMs) return "up to " + utcTimeText(period.toMs);
  if (!request.toMs) return "from " + utcTimeText(period.fromMs) + " on";
  return "from " + utcTimeText(period.fromMs) + " to " + utcTimeText(period.toMs);
}

// The trips and line events of the period.
void takeEventsOfPeriod(const std::vector<ScannedEvent>& events, Period period, ReportData& data) {
  for (const auto& [event, kind] : events) {
    if (event.unixMs > period.toMs) break;
    if (event.unixMs < period.fromMs) continue;
    ++data.eventRowsChecked;
    const EventRole role = roleOf(kind);
    if (role.trip) {
      data.trips.push_back(event);
      data.summary.countTrip(event.event);
    } else if (role.lineEvent) {
      data.lineEvents.push_back(event);
    }
  }
}

// The spells of the period when the clock was not kept in step, from the
// event rows' clock column.
void takeUnsyncedSpells(const std::vector<ScannedEvent>& events, Period period,
                        std::vector<UnsyncedSpell>& spells) {
  bool synced = true;
  for (const ScannedEvent& scanned : events) {
    const JournalEvent& event = scanned.row;
    if (event.unixMs > period.toMs) break;
    if (event.synced == synced) {
      if (!synced && !spells.empty()) spells.back().toMs = event.unixMs;
      continue;
    }
    if (!event.synced) {
      spells.push_back(UnsyncedSpell{std::max(event.unixMs, period.fromMs), event.unixMs, true});
    } else if (!spells.empty() && spells.back().open) {
      spells.back().toMs = event.unixMs;
      spells.back().open = false;
    }
    synced = event.synced;
  }
  // Spells over before the period are not the period's.
  std::erase_if(spells, [&](const UnsyncedSpell& spell) {
    return !spell.open && spell.toMs < period.fromMs;
  });
}

// The runs of the period and their ports; a last run without an end row is
// taken to be still going.
void takeRunsOfPeriod(const std::vector<ReportRun>& runs, Period period, std::int64_t lastDataMs,
                      ReportData& data) {
  for (const ReportRun& run : runs) {
    const std::int64_t runEnd = run.endMs.value_or(lastDataMs);
    if (run.startMs > period.toMs || runEnd < period.fromMs) continue;
    data.runs.push_back(run);
    if (std::find(data.ports.begin(), data.ports.end(), run.port) == data.ports.end()) {
      data.ports.push_back(run.port);
    }
  }
  if (!runs.empty() && !runs.back().endMs && !data.runs.empty() &&
      data.runs.back().startMs == runs.back().startMs) {
    data.runs.back().ending = "no end row yet: the run may still be going";
    data.notes.push_back("The run that began at " + utcTimeText(runs.back().startMs) +
                         " has no end row: it may still be going, and the report holds what "
                         "the journal held when it was made.");
  }
}

// The relay's name asked for, the relay id that the last run's start row
// names, or (in an older journal) the name of the last port of the period.
std::string relayIdOf(const ScanRequest& request, const ReportData& data) {
  if (!request.relayId.empty()) return request.relayId;
  if (!data.runs.empty() && !data.runs.back().relayId.empty()) return data.runs.back().relayId;
  return data.ports.empty() ? "relay" : relayNameOfPort(data.ports.back());
}

// The days of the period, between the first values file and the last, that
// have no values file.
void noteMissingDays(const std::vector<std::string>& valuesFiles, Period period,
                     std::vector<std::string>& notes) {
  if (valuesFiles.empty()) return;
  std::vector<std::string> missing;
  const std::int64_t firstDay = std::max(period.fromMs, dayOfValuesFile(valuesFiles.front()));
  const std::int64_t lastDay = std::min(period.toMs, dayOfValuesFile(valuesFiles.back()));
  for (std::int64_t day = firstDay - firstDay % DayMs; day <= lastDay; day += DayMs) {
    if (!std::binary_search(valuesFiles.begin(), valuesFiles.end(), valuesFileName(day))) {
      missing.push_back(utcDateText(day));
    }
  }
  if (missing.empty()) return;
  std::string note = "No values file for " + plural(missing.size(), "day", "days") + ": ";
  for (std::size_t i = 0; i < missing.size() && i < 10; ++i) {
    note += (i == 0 ? "" : ", ") + missing[i];
  }
  notes.push_back(note + (missing.size() > 10 ? ", ..." : "") + ".");
}

// Folds the values rows, file by file in date order, into the plots and the
// summary figures; the events say where the line is broken between two
// values.
class ValueFold {
 public:
  ValueFold(const std::vector<ScannedEvent>& events, Period period, std::int64_t gapMs,
            std::int64_t latestAllowed, ReportData& data)
      : events_(events),
        period_(period),
        gapMs_(gapMs),
        latestAllowed_(latestAllowed),
        data_(data),
        envelopes_{&data.frequency,  &data.vectorLimit,  &data.vectorTripped,
                   &data.rocofLimit, &data.rocofPresent, nullptr} {}

  // A row of a values file, or nothing for one that could not be read.
  void take(const std::optional<ValueSample>& sample) {
    if (!sample) {
      ++leftOut_.unreadable;
    } else if (sample->unixMs > latestAllowed_) {
      ++leftOut_.future;
    } else if (sample->unixMs < lastMs_) {
      ++leftOut_.outOfOrder;
    } else {
      passEvents(sample->unixMs);
      if (sample->unixMs >= period_.fromMs && sample->unixMs <= period_.toMs) add(*sample);
    }
  }

  // Rows a file gave that could not even be split into fields.
  std::uint64_t& unreadable() { return leftOut_.unreadable; }

  void noteRowsLeftOut(std::vector<std::string>& notes) const {
    noteLeftOut(notes, leftOut_, "the values files");
    if (leftOut_.outOfOrder != 0) {
      notes.push_back(plural(leftOut_.outOfOrder, "value row", "value rows") +
                      " came earlier than the row before (the clock was set back) and " +
                      (leftOut_.outOfOrder == 1 ? "is" : "are") + " left out of the plots.");
    }
  }

 private:
  // The events up to a value's time: a start or a return comes before a
  // value of the same millisecond, an end or a loss after it.
  void passEvents(std::int64_t unixMs) {
    for (; nextEvent_ < events_.size(); ++nextEvent_) {
      const auto& [event, kind] = events_[nextEvent_];
      const EventRole role = roleOf(kind);
      if (event.unixMs > unixMs || (event.unixMs == unixMs && !role.beforeValues)) return;
      if (role.breaksLine) broken_ = true;
    }
  }

  void add(const ValueSample& sample) {
    const bool joins = !broken_ && lastMs_ != NoTime && sample.unixMs - lastMs_ <= gapMs_;
    for (std::size_t i = 0; i < ValueColumnCount; ++i) {
      if (envelopes_[i] == nullptr) continue;
      if (!joins) envelopes_[i]->breakLine();
      envelopes_[i]->add(sample.unixMs, sample.values[i]);
    }
    data_.summary.add(sample, joins);
    broken_ = false;
    lastMs_ = sample.unixMs;
  }

  const std::vector<ScannedEvent>& events_;
  Period period_;
  std::int64_t gapMs_;
  std::int64_t latestAllowed_;
  ReportData& data_;
  std::array<Envelope*, ValueColumnCount> envelopes_;
  std::size_t nextEvent_ = 0;
  bool broken_ = true;
  std::int64_t lastMs_ = NoTime;
  LeftOut leftOut_;
};

void noteValuesFile(const std::string& name, const ReadFile& file,
                    std::vector<std::string>& notes) {
  if (!file.error.empty()) {
    notes.push_back(name + " is not a values file (" + file.error + ") and is left out.");
    return;
  }
  if (file.empty) notes.push_back(name + " is empty.");
  if (file.torn) notes.push_back(tornNote(name));
}

// The values of the period, streamed file by file in date order.
void readValues(JournalSource& source, const std::vector<std::string>& valuesFiles,
                const std::vector<ScannedEvent>& events, Period period, std::int64_t gapMs,
                std::int64_t latestAllowed, ReportData& data) {
  data.frequency = Envelope(period.fromMs, period.toMs, PlotColumns, gapMs);
  data.vectorLimit = data.frequency;
  data.vectorTripped = data.frequency;
  data.rocofLimit = data.frequency;
  data.rocofPresent = data.frequency;
  noteMissingDays(valuesFiles, period, data.notes);
  const std::string firstName = valuesFileName(period.fromMs);
  const std::string lastName = valuesFileName(period.toMs);
  ValueFold fold(events, period, gapMs, latestAllowed, data);
  for (const std::string& name : valuesFiles) {
    if (name < firstName || name > lastName) continue;
    ValueColumns columns;
    const ReadFile file = readRows(
        source, name,
        [&](const std::vector<std::string>& header) { return columns.readHeader(header); },
        [&](const std::vector<std::string>& fields) { fold.take(columns.read(fields)); },
        fold.unreadable());
    noteValuesFile(name, file, data.notes);
  }
  fold.noteRowsLeftOut(data.notes);
  if (data.summary.count() == 0) data.notes.push_back("The period holds no values.");
}

// The small plots of the trips' disturbance records.
void plotRecords(JournalSource& source, std::int64_t gapMs, ReportData& data) {
  for (std::size_t i = 0; i < data.trips.size(); ++i) {
    const JournalEvent& trip = data.trips[i];
    const bool vector = parseEventName(trip.event) == EventKind::VectorTrip;
    const std::string label = (vector ? "V" : "R") + std::to_string(i + 1);
    data.recordPlots.push_back(
        trip.record.empty() ? std::string() : recordPlot(source, trip, label, gapMs, data.notes));
  }
}

}  // namespace

std::string scanJournal(JournalSource& source, const ScanRequest& request, ReportData& data) {
  data.folder = request.folder;
  data.madeMs = request.nowMs;
  JournalFiles files;
  if (std::string problem = listFiles(source, request.folder, files); !problem.empty()) {
    return problem;
  }
  const std::int64_t latestAllowed = request.nowMs + FutureMarginMs;
  std::vector<ScannedEvent> events;
  if (!files.hasEvents) {
    data.notes.push_back("The folder has no " + std::string(EventsFileName) +
                         ": no runs, trips or line events to show.");
  } else if (std::string problem =
                 readEvents(source, request.folder, latestAllowed, events, data.notes);
             !problem.empty()) {
    return problem;
  }
  const std::vector<ReportRun> runs = runsOf(events);
  const std::int64_t lastDataMs = newestTime(source, files.values, events, latestAllowed);
  if (lastDataMs == NoTime) return "the journal in " + request.folder + " holds no rows";

  const Period period = periodOf(request, runs, files.values, events, lastDataMs);
  data.fromMs = period.fromMs;
  data.toMs = period.toMs;
  takeEventsOfPeriod(events, period, data);
  takeUnsyncedSpells(events, period, data.unsynced);
  takeRunsOfPeriod(runs, period, lastDataMs, data);
  data.relayId = relayIdOf(request, data);
  readValues(source, files.values, events, period, request.gapMs, latestAllowed, data);
  if (data.eventRowsChecked == 0 && data.summary.count() == 0) {
    return "the period " + periodText(request, period) + " holds no rows of the journal in " +
           request.folder;
  }
  plotRecords(source, request.gapMs, data);
  return {};
}

}  // namespace rocof
