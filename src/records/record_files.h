#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rocof {

// The folder of records as the operating system keeps it. A call that fails
// says why in a short sentence; an empty one means success.
class RecordFiles {
 public:
  struct File {
    std::string name;
    std::string_view text;
  };

  virtual ~RecordFiles() = default;

  // Makes the folder when it is missing and takes away what a run that
  // was stopped left half written; `unfinished` gets the names of the
  // records that were lost so.
  virtual std::string prepare(std::vector<std::string>& unfinished) = 0;
  // Notes that a record is open, so that a run that is stopped before it
  // is written leaves a trace that `prepare` finds.
  virtual std::string markOpen(const std::string& record) = 0;
  // Stores the files of a record together: each is written under a
  // temporary name and put on stable storage, then all are renamed in the
  // order given and the folder is synced; the record's open mark goes, on a
  // failure too, and then none of the files is left under its final name.
  virtual std::string store(const std::string& record, const std::vector<File>& files) = 0;
};

}  // namespace rocof
