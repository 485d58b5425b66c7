#pragma once

#include <string>

#include "records/record_files.h"

namespace rocof {

// The records' folder on a Linux file system (DIR/records beside the
// journal). A record's files are written as ".NAME.part" files, each synced
// with fsync(2), then renamed to their names in order and the folder synced;
// an open record is marked by an empty ".NAME.open" file until then. Files
// whose name begins with a dot are never records. Preparing the folder
// ignores SIGXFSZ for the whole process, as the journal's folder does.
class LinuxRecordFolder final : public RecordFiles {
 public:
  explicit LinuxRecordFolder(std::string path);
  ~LinuxRecordFolder() override;
  LinuxRecordFolder(const LinuxRecordFolder&) = delete;
  LinuxRecordFolder& operator=(const LinuxRecordFolder&) = delete;

  const std::string& path() const { return path_; }

  [[nodiscard]] std::string prepare(std::vector<std::string>& unfinished) override;
  [[nodiscard]] std::string markOpen(const std::string& record) override;
  [[nodiscard]] std::string store(const std::string& record,
                                  const std::vector<File>& files) override;

 private:
  std::string path_;
  int folder_ = -1;
};

}  // namespace rocof
