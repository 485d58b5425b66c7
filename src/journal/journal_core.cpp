#include "journal/journal_core.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/run_time_error.h"
#include "journal/file_tail.h"
#include "journal/row_text.h"

namespace rocof {
namespace {

constexpr std::size_t FirstTailRead = 4096;
// The longest seq file that is read: its number and line end are at most 21
// bytes; a longer file is not one of the journal's.
constexpr std::size_t LongestSeqFile = 64;
// The most value rows' text that one write takes (some 1 000 rows).
constexpr std::size_t LongestValueBatch = std::size_t{64} * 1024;
const std::string CameTooFast = "rows came faster than the folder took them";

Text counted(std::uint64_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

Text droppedText(const DroppedRows& rows, const char* singular, const char* plural) {
  Text text = counted(rows.count, singular, plural);
  if (rows.count == 1) return text + " at " + utcTimeText(rows.firstMs);
  return text + " from " + utcTimeText(rows.firstMs) + " to " + utcTimeText(rows.lastMs);
}

Text joined(const std::vector<std::string>& parts, const char* separator) {
  Text text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

void addDistinct(std::vector<std::string>& list, const std::string& entry) {
  if (!entry.empty() && std::find(list.begin(), list.end(), entry) == list.end()) {
    list.push_back(entry);
  }
}

}  // namespace

RowCounts LossReport::total() const {
  return RowCounts{dropped.events + unwritten.events + unconfirmed.events,
                   dropped.values + unwritten.values + unconfirmed.values};
}

Text describeLosses(const LossReport& losses) {
  const RowCounts lost = losses.total();
  std::vector<std::string> kinds;
  if (lost.events > 0) kinds.push_back(counted(lost.events, "event row", "event rows"));
  if (lost.values > 0) kinds.push_back(counted(lost.values, "value row", "value rows"));
  Text text = joined(kinds, " and ") + (lost.total() == 1 ? " was lost" : " were lost");
  if (!losses.reasons.empty()) text += " (" + joined(losses.reasons, "; ") + ")";
  return text;
}

JournalCore::JournalCore(JournalFiles& files, JournalSettings settings)
    : files_(files),
      settings_(settings),
      buffer_(settings.bufferRows),
      sampling_(settings.valueIntervalMs),
      bursts_{BurstFolding(settings.burstQuietMs, settings.burstLongestMs),
              BurstFolding(settings.burstQuietMs, settings.burstLongestMs)} {}

JournalCore::~JournalCore() {
  retire(events_);
  retire(values_);
  for (const OpenFile& file : retired_) files_.close(file.handle);
}

Problem JournalCore::open() {
  if (std::string error = files_.claimFolder(); !error.empty()) return Problem(error);
  if (const auto text = files_.readWhole(std::string(SeqFileName), LongestSeqFile)) {
    if (const auto seq = seqInFileText(*text); seq && *seq < UINT64_MAX) {
      seqKept_ = *seq;
      seqTried_ = *seq;
      nextSeq_ = std::max(nextSeq_, *seq + 1);
    }
  }
  std::string error;
  events_ = openFile(std::string(EventsFileName), error);
  if (!events_) return Problem(error);
  // Only the newest values file can end in a torn row: the older ones were
  // complete when a newer one was begun.
  std::string newest;
  for (const std::string& name : files_.fileNames()) {
    if (isValuesFileName(name) && name > newest) newest = name;
  }
  if (!newest.empty()) {
    values_ = openFile(newest, error);
    if (!values_) return Problem(error);
  }
  return {};
}

std::optional<JournalCore::OpenFile> JournalCore::openFile(const std::string& name,
                                                           std::string& error) {
  const bool isEvents = name == EventsFileName;
  const Text header(isEvents ? EventsHeader : ValuesHeader);
  // A file made now appears with its header in it.
  const JournalFiles::Opened opened = files_.openForAppend(name, header);
  if (!opened.error.empty()) {
    error = opened.error;
    return std::nullopt;
  }
  OpenFile file;
  file.handle = opened.handle;
  file.name = name;
  file.size = opened.size;
  file.dirty = opened.created;
  // A file of another kind under the journal's name is neither cut nor
  // written: the journal's rows would spoil it, and it would spoil them.
  error = checkHeader(file, header, opened.where.empty() ? name : opened.where);
  if (error.empty()) error = cutTornRow(file, isEvents);
  // A file that was there empty (made by a log rotation) gets its header.
  if (error.empty() && file.size == 0) error = appendRow(file, header);
  if (!error.empty()) {
    files_.close(file.handle);
    return std::nullopt;
  }
  if (opened.created) folderNeedsSync_ = true;
  return file;
}

std::string JournalCore::checkHeader(const OpenFile& file, std::string_view header,
                                     const std::string& where) {
  if (file.size == 0) return {};
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.size, header.size()));
  std::string error;
  const std::string start = files_.read(file.handle, 0, length, error);
  if (!error.empty()) return error;
  // Shorter than the header, the file may hold the journal's own header
  // torn by a power cut, which is cut as a torn row is.
  if (start.size() == length && header.substr(0, length) == start) return {};
  return "cannot use " + where +
         ": its first line is not the journal's header, so it is no file of the journal; "
         "move it away, and the journal begins a new one";
}

std::string JournalCore::cutTornRow(OpenFile& file, bool recoverSeq) {
  if (file.size == 0) return {};
  // Reads back from the end, more each time, until a line end shows where
  // the last complete row ends (and, for events.csv, a row with a seq).
  for (std::uint64_t want = FirstTailRead;; want *= 4) {
    const std::uint64_t length = std::min<std::uint64_t>(file.size, want);
    const std::uint64_t offset = file.size - length;
    std::string error;
    const std::string tail = files_.read(file.handle, offset, length, error);
    if (!error.empty()) return error;
    if (tail.size() != length) return "cannot read " + file.name + " back";
    const TailScan scan = scanTail(tail, offset == 0);
    const bool found = scan.completeLength && (!recoverSeq || scan.lastSeq);
    if (!found && offset > 0) continue;
    if (recoverSeq && scan.lastSeq) nextSeq_ = std::max(nextSeq_, *scan.lastSeq + 1);
    const std::uint64_t complete = offset + scan.completeLength.value_or(0);
    if (complete < file.size) {
      if (error = files_.truncate(file.handle, complete); !error.empty()) return error;
      file.size = complete;
      file.dirty = true;
    }
    return {};
  }
}

std::string JournalCore::appendRow(OpenFile& file, const Text& text, std::size_t* kept) {
  const JournalFiles::Written written = files_.append(file.handle, text);
  if (kept != nullptr) *kept = 0;
  if (written.error.empty() && written.bytes == text.size()) {
    file.size += written.bytes;
    file.dirty = true;
    if (kept != nullptr) *kept = text.size();
    return {};
  }
  // A row cut short (the disk filled up in the middle of it) is taken back,
  // so that the file ends with a whole row; if even that fails, reopening
  // the file cuts it. Of several rows, those that went in whole stay when
  // the caller keeps count of them.
  if (written.bytes > 0 && written.bytes < text.size()) {
    std::size_t whole = 0;
    if (kept != nullptr) {
      const std::size_t lastEnd = text.rfind('\n', written.bytes - 1);
      if (lastEnd != Text::npos) whole = lastEnd + 1;
    }
    if (files_.truncate(file.handle, file.size + whole).empty() && whole > 0) {
      file.size += whole;
      file.dirty = true;
      *kept = whole;
    }
  }
  return written.error.empty() ? file.name + ": a row was written only in part" : written.error;
}

std::string JournalCore::appendTo(std::optional<OpenFile>& file, const Text& text,
                                  std::size_t* kept) {
  std::string error = appendRow(*file, text, kept);
  // A file renamed or removed since the last look: the row goes into a new
  // file of the name, at once.
  if (!error.empty() && !files_.stillNamed(file->handle)) {
    if (renew(file, error)) error = appendRow(*file, text, kept);
  }
  return error;
}

bool JournalCore::renew(std::optional<OpenFile>& file, std::string& error) {
  const std::string name = file->name;
  retire(file);
  file = openFile(name, error);
  return file.has_value();
}

void JournalCore::followNames() {
  if (failing_) return;
  for (std::optional<OpenFile>* file : {&events_, &values_}) {
    if (!*file || files_.stillNamed((*file)->handle)) continue;
    if (std::string error; !renew(*file, error)) {
      fail(error);
      return;
    }
  }
}

void JournalCore::addEvent(EventRow row) {
  const RowCounts before = buffer_.droppedInAll();
  buffer_.addEvent(std::move(row));
  noteDrops(before);
  if (!failing_) writeEvents();
}

void JournalCore::addSample(const ValueRow& row) {
  if (const auto kept = sampling_.offer(row)) {
    const RowCounts before = buffer_.droppedInAll();
    buffer_.addValue(*kept);
    noteDrops(before);
  }
}

void JournalCore::addLineRestart(LineRestart kind, std::int64_t unixMs, bool clockSynchronized) {
  auto& folding = bursts_[static_cast<std::size_t>(kind)];
  if (const auto ended = folding.note(unixMs, clockSynchronized)) {
    addEvent(burstRow(kind, *ended));
  }
}

EventRow JournalCore::burstRow(LineRestart kind, const Burst& burst) const {
  const bool lineError = kind == LineRestart::LineError;
  Text message = lineError
                     ? counted(burst.count, "line error", "line errors") +
                           (burst.count == 1 ? " (a framing error, an overrun or a break)"
                                             : " (framing errors, overruns or breaks)")
                     : counted(burst.count, "receive queue overflow", "receive queue overflows") +
                           " (characters lost)";
  if (burst.count > 1) message += ", the last at " + utcTimeText(burst.lastMs);
  return EventRow{burst.firstMs,      lineError ? EventKind::LineError : EventKind::Overflow,
                  std::nullopt,       std::nullopt,
                  std::move(message), burst.clockSynchronized};
}

void JournalCore::addRejected(int code, std::int64_t unixMs, bool clockSynchronized) {
  auto found = rejections_.find(code);
  if (found == rejections_.end()) {
    found =
        rejections_.emplace(code, BurstFolding(settings_.burstQuietMs, settings_.burstLongestMs))
            .first;
  }
  if (const auto ended = found->second.note(unixMs, clockSynchronized)) {
    addEvent(rejectedRow(code, *ended));
  }
}

EventRow JournalCore::rejectedRow(int code, const Burst& burst) {
  Text message =
      counted(burst.count, "report", "reports") + " rejected (error " + std::to_string(code);
  if (const std::string_view meaning = errorMeaning(code); !meaning.empty()) {
    message += ", " + Text(meaning);
  }
  message += ")";
  if (burst.count > 1) message += ", the last at " + utcTimeText(burst.lastMs);
  return EventRow{burst.firstMs, EventKind::Rejected, std::nullopt,
                  std::nullopt,  std::move(message),  burst.clockSynchronized};
}

void JournalCore::closeDue(std::int64_t nowMs) {
  for (std::size_t kind = 0; kind < bursts_.size(); ++kind) {
    if (const auto ended = bursts_[kind].closeIfOver(nowMs)) {
      addEvent(burstRow(static_cast<LineRestart>(kind), *ended));
    }
  }
  for (auto& [code, folding] : rejections_) {
    if (const auto ended = folding.closeIfOver(nowMs)) addEvent(rejectedRow(code, *ended));
  }
  if (const auto kept = sampling_.closeIfOver(nowMs)) {
    const RowCounts before = buffer_.droppedInAll();
    buffer_.addValue(*kept);
    noteDrops(before);
  }
}

void JournalCore::closeAll() {
  for (std::size_t kind = 0; kind < bursts_.size(); ++kind) {
    if (const auto ended = bursts_[kind].close()) {
      addEvent(burstRow(static_cast<LineRestart>(kind), *ended));
    }
  }
  for (auto& [code, folding] : rejections_) {
    if (const auto ended = folding.close()) addEvent(rejectedRow(code, *ended));
  }
  if (const auto kept = sampling_.close()) {
    const RowCounts before = buffer_.droppedInAll();
    buffer_.addValue(*kept);
    noteDrops(before);
  }
}

std::optional<std::int64_t> JournalCore::nextDeadline() const {
  std::optional<std::int64_t> next = sampling_.deadline();
  const auto earliest = [&next](const BurstFolding& folding) {
    if (const auto deadline = folding.deadline(); deadline && (!next || *deadline < *next)) {
      next = deadline;
    }
  };
  for (const BurstFolding& folding : bursts_) earliest(folding);
  for (const auto& [code, folding] : rejections_) earliest(folding);
  return next;
}

void JournalCore::noteDrops(const RowCounts& before) {
  if (buffer_.droppedInAll().total() == before.total()) return;
  addDistinct(gapReasons_, failing_ ? failure_ : CameTooFast);
  addDistinct(reasons_, failing_ ? failure_ : CameTooFast);
}

void JournalCore::writePending(std::int64_t nowMs, bool clockSynchronized) {
  if (!failing_) writeEvents();
  if (!failing_ && !buffer_.gap().empty()) writeGapRow(nowMs, clockSynchronized);
  if (!failing_) writeValues();
}

void JournalCore::writeEvents() {
  auto& waiting = buffer_.events();
  while (!waiting.empty()) {
    if (const std::string error = appendTo(events_, eventRowText(waiting.front(), nextSeq_));
        !error.empty()) {
      fail(error);
      return;
    }
    ++nextSeq_;
    ++events_->unsynced.events;
    waiting.pop_front();
  }
}

void JournalCore::writeGapRow(std::int64_t nowMs, bool clockSynchronized,
                              const DroppedRows& unwritten) {
  const Gap& gap = buffer_.gap();
  std::vector<std::string> parts;
  if (gap.events.count > 0) parts.push_back(droppedText(gap.events, "event row", "event rows"));
  if (gap.values.count > 0) parts.push_back(droppedText(gap.values, "value row", "value rows"));
  Text message;
  if (!parts.empty()) message = "dropped " + joined(parts, " and ");
  if (!parts.empty() && !gapReasons_.empty()) message += ": " + joined(gapReasons_, "; ");
  if (unwritten.count > 0) {
    if (!message.empty()) message += "; ";
    message += "not written at the end: " + droppedText(unwritten, "value row", "value rows");
    if (!failure_.empty()) message += ": " + failure_;
  }
  const EventRow row{nowMs,        EventKind::LogGap, std::nullopt,
                     std::nullopt, message,           clockSynchronized};
  if (const std::string error = appendTo(events_, eventRowText(row, nextSeq_)); !error.empty()) {
    fail(error);
    return;
  }
  ++nextSeq_;
  ++events_->unsynced.events;
  buffer_.clearGap();
  gapReasons_.clear();
}

void JournalCore::writeValues() {
  // The waiting rows of one file go in together, with one write: the write
  // and its look at the file cost more than the rows' text. A write cut
  // short is taken back whole, and the rows wait on.
  auto& waiting = buffer_.values();
  Text batch;
  while (!waiting.empty()) {
    const Text name = valuesFileName(waiting.front().unixMs);
    if (!values_ || values_->name != name) {
      retire(values_);
      std::string error;
      values_ = openFile(name, error);
      if (!values_) {
        fail(error);
        return;
      }
    }
    batch.clear();
    std::size_t rows = 0;
    while (rows < waiting.size() && batch.size() < LongestValueBatch &&
           valuesFileName(waiting[rows].unixMs) == name) {
      batch += valueRowText(waiting[rows]);
      ++rows;
    }
    std::size_t kept = 0;
    const std::string error = appendTo(values_, batch, &kept);
    if (!error.empty()) {
      // The rows that went in whole before the write was cut short stay.
      rows = static_cast<std::size_t>(
          std::count(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(kept), '\n'));
    }
    if (values_) values_->unsynced.values += rows;
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(rows));
    if (!error.empty()) {
      fail(error);
      return;
    }
  }
}

void JournalCore::fail(const std::string& reason) {
  failing_ = true;
  failure_ = reason;
  retire(events_);
  retire(values_);
}

void JournalCore::retire(std::optional<OpenFile>& file) {
  if (!file) return;
  retired_.push_back(*file);
  file.reset();
}

void JournalCore::writeLast(std::int64_t nowMs, bool clockSynchronized) {
  std::optional<EventRow> end;
  auto& events = buffer_.events();
  if (!events.empty() && events.back().kind == EventKind::End) {
    end = std::move(events.back());
    events.pop_back();
  }
  if (failing_) {
    retry(nowMs, clockSynchronized);
  } else {
    writePending(nowMs, clockSynchronized);
  }
  if (!end) return;
  // The values file may have failed where events.csv still takes rows (a
  // file size limit that the values reach first).
  if (failing_ && reopenEvents()) writeEvents();
  if (!failing_) {
    DroppedRows unwritten;
    for (const ValueRow& row : buffer_.values()) unwritten.add(row.unixMs);
    if (unwritten.count > 0 || !buffer_.gap().empty()) {
      writeGapRow(nowMs, clockSynchronized, unwritten);
    }
  }
  buffer_.events().push_back(std::move(*end));
  if (!failing_) writeEvents();
}

bool JournalCore::reopenEvents() {
  if (!files_.claimFolder().empty()) return false;
  std::string error;
  events_ = openFile(std::string(EventsFileName), error);
  if (!events_) return false;
  failing_ = false;
  return true;
}

void JournalCore::retry(std::int64_t nowMs, bool clockSynchronized) {
  if (failing_) {
    if (std::string error = files_.claimFolder(); !error.empty()) {
      failure_ = error;
      return;
    }
    std::string error;
    events_ = openFile(std::string(EventsFileName), error);
    if (!events_) {
      failure_ = error;
      return;
    }
    failing_ = false;
  }
  writePending(nowMs, clockSynchronized);
}

JournalCore::OpenFile* JournalCore::fileWithHandle(JournalFiles::Handle handle) {
  if (events_ && events_->handle == handle) return &*events_;
  if (values_ && values_->handle == handle) return &*values_;
  for (OpenFile& file : retired_) {
    if (file.handle == handle) return &file;
  }
  return nullptr;
}

std::vector<JournalCore::SyncJob> JournalCore::takeSyncJobs(bool values) {
  std::vector<SyncJob> jobs;
  const auto take = [&jobs](OpenFile& file) {
    if (!file.dirty || file.syncing) return;
    jobs.push_back(SyncJob{false, file.handle, file.unsynced, std::nullopt});
    file.inSync = file.unsynced;
    file.unsynced = RowCounts{};
    file.dirty = false;
    file.syncing = true;
  };
  if (events_) take(*events_);
  if (values_ && values) take(*values_);
  for (OpenFile& file : retired_) take(file);
  if (folderNeedsSync_ && !folderSyncing_) {
    jobs.push_back(SyncJob{true, -1, RowCounts{}, std::nullopt});
    folderNeedsSync_ = false;
    folderSyncing_ = true;
  }
  return jobs;
}

std::optional<JournalCore::SyncJob> JournalCore::takeSeqJob() {
  const std::uint64_t lastWritten = nextSeq_ - 1;
  if (seqSaving_ || lastWritten <= seqKept_ || lastWritten == seqTried_) return std::nullopt;
  seqTried_ = lastWritten;
  seqSaving_ = true;
  return SyncJob{false, -1, RowCounts{}, lastWritten};
}

std::string JournalCore::runSyncJob(const SyncJob& job) {
  if (job.lastSeq) return files_.replaceWhole(std::string(SeqFileName), seqFileText(*job.lastSeq));
  return job.folder ? files_.syncFolder() : files_.sync(job.handle);
}

void JournalCore::syncDone(const SyncJob& job, const std::string& error) {
  if (job.lastSeq) {
    seqSaving_ = false;
    if (error.empty()) seqKept_ = std::max(seqKept_, *job.lastSeq);
    return;
  }
  if (job.folder) {
    folderSyncing_ = false;
    if (!error.empty()) {
      folderNeedsSync_ = true;
      fail(error);
    }
    return;
  }
  OpenFile* file = fileWithHandle(job.handle);
  if (file == nullptr) return;
  file->syncing = false;
  file->inSync = RowCounts{};
  if (error.empty()) return;
  // The rows may or may not be on the disk: they count as lost.
  unconfirmed_.events += job.rows.events;
  unconfirmed_.values += job.rows.values;
  if (job.rows.total() > 0) addDistinct(reasons_, error);
  const bool current =
      (events_ && events_->handle == job.handle) || (values_ && values_->handle == job.handle);
  if (current) fail(error);
}

void JournalCore::closeRetired() {
  std::erase_if(retired_, [this](const OpenFile& file) {
    if (file.syncing || file.dirty) return false;
    files_.close(file.handle);
    return true;
  });
}

bool JournalCore::eventsAwaitSync() const {
  const auto waits = [](const OpenFile& file) {
    return file.unsynced.events > 0 || file.inSync.events > 0;
  };
  if (folderNeedsSync_ || folderSyncing_) return true;
  if (events_ && waits(*events_)) return true;
  return std::any_of(retired_.begin(), retired_.end(), waits);
}

RowCounts JournalCore::unsyncedRows() const {
  RowCounts rows;
  const auto add = [&rows](const OpenFile& file) {
    rows.events += file.unsynced.events + file.inSync.events;
    rows.values += file.unsynced.values + file.inSync.values;
  };
  if (events_) add(*events_);
  if (values_) add(*values_);
  for (const OpenFile& file : retired_) add(file);
  return rows;
}

LossReport JournalCore::losses() const {
  LossReport report;
  report.dropped = buffer_.droppedInAll();
  report.unwritten = RowCounts{buffer_.events().size(), buffer_.values().size()};
  report.unconfirmed = unconfirmed_;
  report.reasons = reasons_;
  if (report.unwritten.total() > 0) addDistinct(report.reasons, failure_);
  return report;
}

}  // namespace rocof
