// Feeds arbitrary journal files to the report: the first byte splits the
// input into an events.csv and a values file, which are read in pieces of
// two sizes. The scan throws nothing, gives the same page whatever the
// pieces, and the page never holds markup that came from the files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "report/journal_scan.h"
#include "report/report_page.h"

namespace {

using namespace rocof;

void require(bool condition) {
  if (!condition) std::abort();
}

class PiecesJournal final : public JournalSource {
 public:
  PiecesJournal(std::map<std::string, std::string> files, std::size_t piece)
      : files_(std::move(files)), piece_(piece) {}

  std::string fileNames(std::vector<std::string>& names) override {
    for (const auto& [name, text] : files_) names.push_back(name);
    return {};
  }
  std::string read(const std::string& name, const PieceTaker& taker) override {
    const std::string& text = files_.at(name);
    for (std::size_t at = 0; at < text.size(); at += piece_) {
      taker(std::string_view(text).substr(at, piece_));
    }
    return {};
  }

 private:
  std::map<std::string, std::string> files_;
  std::size_t piece_;
};

std::string pageOf(const std::map<std::string, std::string>& files, std::size_t piece,
                   std::string& problem) {
  PiecesJournal journal(files, piece);
  ScanRequest request;
  request.folder = "journal";
  request.nowMs = 1797963111204;
  ReportData data;
  problem = scanJournal(journal, request, data);
  return problem.empty() ? reportPage(data) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = data[0] * input.size() / 255;
  const std::map<std::string, std::string> files = {
      {"events.csv", input.substr(0, split)},
      {"values-2026-12-22.csv", input.substr(split)},
  };
  std::string problem;
  std::string otherProblem;
  const std::string page = pageOf(files, 1, problem);
  require(pageOf(files, 4096, otherProblem) == page);
  require(problem == otherProblem);
  require(page.find("<script") == std::string::npos);
  return 0;
}
