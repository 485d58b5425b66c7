#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "platform/journal_reader_folder.h"
#include "report/journal_scan.h"
#include "report/report_command_line.h"
#include "report/report_page.h"

int main(int argc, char** argv) {
  using namespace rocof;
  const std::string name = "rocof-report";
  const ReportCommandLine line =
      parseReportCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case ReportCommandLine::Action::Help:
      std::cout << reportUsage();
      return 0;
    case ReportCommandLine::Action::Version:
      std::cout << name << " " << ROCOF_VERSION << "\n";
      return 0;
    case ReportCommandLine::Action::Refuse:
      std::cerr << name << ": " << line.problem << "\n" << reportUsage();
      return 2;
    case ReportCommandLine::Action::Report:
      break;
  }

  ScanRequest request;
  request.folder = line.folder;
  request.fromMs = line.fromMs;
  request.toMs = line.toMs;
  request.relayId = line.relayId;
  request.nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  LinuxJournalReader folder(line.folder);
  ReportData data;
  if (const std::string problem = scanJournal(folder, request, data); !problem.empty()) {
    std::cerr << name << ": " << problem << "\n";
    return 1;
  }
  const std::string page = reportPage(data);
  for (const std::string& note : data.notes) std::cerr << name << ": " << note << "\n";
  if (line.output == "-") {
    if (const std::string problem = writeStandardOutput(page); !problem.empty()) {
      std::cerr << name << ": " << problem << "\n";
      return 1;
    }
    return 0;
  }
  const std::string output = line.output.empty()
                                 ? line.folder + "/" + defaultReportName(data.fromMs, data.toMs)
                                 : line.output;
  if (const std::string problem = writeFileWhole(output, page); !problem.empty()) {
    std::cerr << name << ": " << problem << "\n";
    return 1;
  }
  std::cerr << name << ": wrote " << output << "\n";
  return 0;
}
