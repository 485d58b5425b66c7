#include "journal/csv_fields.h"

namespace rocof {

bool splitCsvRow(std::string_view row, std::vector<std::string>& fields) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (true) {
    if (fields.size() <= count) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    if (at < row.size() && row[at] == '"') {
      ++at;
      while (true) {
        const auto quote = row.find('"', at);
        if (quote == std::string_view::npos) return false;
        field.append(row.substr(at, quote - at));
        at = quote + 1;
        if (at < row.size() && row[at] == '"') {
          field += '"';
          ++at;
          continue;
        }
        break;
      }
      if (at < row.size() && row[at] != ',') return false;
    } else {
      const auto comma = row.find(',', at);
      const auto end = comma == std::string_view::npos ? row.size() : comma;
      field.assign(row.substr(at, end - at));
      at = end;
    }
    if (at >= row.size()) break;
    ++at;  // the comma
  }
  fields.resize(count);
  return true;
}

}  // namespace rocof
