#include "support/memory_journal_files.h"

namespace rocof::testing {

std::string& MemoryJournalFiles::contentOf(OpenFile& file) {
  return file.removed ? file.orphan : files[file.name];
}

void MemoryJournalFiles::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (auto& [handle, file] : open_) {
    if (file.name == name && !file.removed) {
      file.removed = true;
      file.orphan = files[name];
    }
  }
  files.erase(name);
  durable.erase(name);
  durableNames.erase(name);
}

void MemoryJournalFiles::rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  for (auto& [handle, file] : open_) {
    if (file.name == from && !file.removed) file.name = to;
  }
  files[to] = files[from];
  files.erase(from);
  if (durableNames.erase(from) > 0) durableNames.insert(to);
  durable[to] = durable[from];
  durable.erase(from);
}

void MemoryJournalFiles::cutPower() {
  std::lock_guard lock(mutex_);
  files.clear();
  for (const auto& name : durableNames) files[name] = durable[name];
  open_.clear();
}

std::vector<std::string> MemoryJournalFiles::openNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [handle, file] : open_) names.push_back(file.name);
  return names;
}

std::string MemoryJournalFiles::durableContent(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = durable.find(name);
  return found == durable.end() ? std::string() : found->second;
}

std::string MemoryJournalFiles::content(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = files.find(name);
  return found == files.end() ? std::string() : found->second;
}

void MemoryJournalFiles::setAppendError(const std::string& error) {
  std::lock_guard lock(mutex_);
  appendError = error;
}

void MemoryJournalFiles::setReplaceError(const std::string& error) {
  std::lock_guard lock(mutex_);
  replaceError = error;
}

std::string MemoryJournalFiles::claimFolder() {
  std::lock_guard lock(mutex_);
  ++claims;
  return claimError;
}

std::vector<std::string> MemoryJournalFiles::fileNames() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, content] : files) names.push_back(name);
  return names;
}

JournalFiles::Opened MemoryJournalFiles::openForAppend(const std::string& name,
                                                       std::string_view firstRow) {
  std::lock_guard lock(mutex_);
  if (!openError.empty()) return Opened{-1, 0, false, openError, name};
  const bool created = files.find(name) == files.end();
  if (created) files[name] = std::string(firstRow);
  const Handle handle = nextHandle_++;
  open_[handle] = OpenFile{name, false, {}, name};
  return Opened{handle, files[name].size(), created, {}, name};
}

bool MemoryJournalFiles::stillNamed(Handle file) {
  std::lock_guard lock(mutex_);
  ++nameChecks;
  const auto found = open_.find(file);
  return found != open_.end() && !found->second.removed &&
         found->second.name == found->second.openedAs;
}

std::string MemoryJournalFiles::read(Handle file, std::uint64_t offset, std::size_t length,
                                     std::string& error) {
  std::lock_guard lock(mutex_);
  const std::string& content = contentOf(open_.at(file));
  if (offset > content.size()) {
    error = "read beyond the end";
    return {};
  }
  return content.substr(offset, length);
}

std::string MemoryJournalFiles::truncate(Handle file, std::uint64_t length) {
  std::lock_guard lock(mutex_);
  std::string& content = contentOf(open_.at(file));
  if (length < content.size()) content.resize(length);
  return {};
}

JournalFiles::Written MemoryJournalFiles::append(Handle file, std::string_view text) {
  std::lock_guard lock(mutex_);
  OpenFile& open = open_.at(file);
  if (shortWrite) {
    const std::size_t bytes = std::min(*shortWrite, text.size());
    contentOf(open) += text.substr(0, bytes);
    return Written{bytes, appendError.empty() ? "No space left on device" : appendError};
  }
  if (!appendError.empty()) return Written{0, appendError};
  if (fileSizeLimit && contentOf(open).size() + text.size() > *fileSizeLimit) {
    const std::size_t room = *fileSizeLimit - std::min(*fileSizeLimit, contentOf(open).size());
    contentOf(open) += text.substr(0, room);
    if (room > 0) return Written{room, "no room for a whole row"};
    return Written{0, "File too large"};
  }
  appends.emplace_back(text);
  contentOf(open) += text;
  if (open.removed) return Written{text.size(), open.name + " was removed from the folder"};
  return Written{text.size(), {}};
}

std::string MemoryJournalFiles::sync(Handle file) {
  if (beforeSync) beforeSync();
  std::lock_guard lock(mutex_);
  ++fileSyncs;
  if (!syncError.empty()) return syncError;
  OpenFile& open = open_.at(file);
  if (!open.removed) durable[open.name] = files[open.name];
  return {};
}

std::string MemoryJournalFiles::syncFolder() {
  std::lock_guard lock(mutex_);
  ++folderSyncs;
  if (!folderSyncError.empty()) return folderSyncError;
  for (const auto& [name, content] : files) durableNames.insert(name);
  return {};
}

std::optional<std::string> MemoryJournalFiles::readWhole(const std::string& name,
                                                         std::size_t longest) {
  std::lock_guard lock(mutex_);
  const auto found = files.find(name);
  if (found == files.end() || found->second.size() > longest) return std::nullopt;
  return found->second;
}

std::string MemoryJournalFiles::replaceWhole(const std::string& name, std::string_view text) {
  if (beforeReplace) beforeReplace();
  std::lock_guard lock(mutex_);
  ++replacements;
  if (!replaceError.empty()) return replaceError;
  // Synced, renamed over and the folder synced: durable at once.
  files[name] = std::string(text);
  durable[name] = files[name];
  durableNames.insert(name);
  return {};
}

void MemoryJournalFiles::close(Handle file) {
  std::lock_guard lock(mutex_);
  open_.erase(file);
}

}  // namespace rocof::testing
