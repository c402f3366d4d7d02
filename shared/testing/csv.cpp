#include "testing/csv.h"

namespace korva::testing {

std::optional<CsvTable> parseCsv(std::string_view text, std::string* error) {
  const auto fail = [&](std::size_t at, const char* what) -> std::optional<CsvTable> {
    if (error) *error = std::string(what) + " at byte " + std::to_string(at);
    return std::nullopt;
  };
  CsvTable table;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    // One field, then a comma or the record's CRLF.
    field.clear();
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return fail(i, "unterminated quoted field");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(text[i++]);
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') return fail(i, "quote in an unquoted field");
        field.push_back(text[i++]);
      }
    }
    record.push_back(field);
    if (i < text.size() && text[i] == ',') {
      ++i;
      if (i == text.size()) return fail(i, "record without CRLF");
      continue;
    }
    if (text.substr(i, 2) != "\r\n") return fail(i, "record not ended by CRLF");
    i += 2;
    table.push_back(std::move(record));
    record.clear();
  }
  return table;
}

std::string csvLine(const std::vector<std::string>& plainFields) {
  std::string line;
  for (std::size_t i = 0; i < plainFields.size(); ++i) {
    if (i > 0) line += ',';
    line += plainFields[i];
  }
  return line + "\r\n";
}

}  // namespace korva::testing
