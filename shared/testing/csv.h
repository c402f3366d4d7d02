// A strict RFC 4180 reader for the tests: every record ends with CRLF, fields are
// split at commas, a quoted field may hold commas, CR, LF and doubled quotes. Anything
// else (a bare LF, a quote inside an unquoted field, text after a closing quote, a
// last record without CRLF) is an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::testing {

using CsvTable = std::vector<std::vector<std::string>>;

// The records of `text`; nullopt with `error` set when it is not RFC 4180.
std::optional<CsvTable> parseCsv(std::string_view text, std::string* error = nullptr);

// A record of an expected file: the fields as written (quotes given by hand), joined by
// commas and ended by CRLF.
std::string csvLine(const std::vector<std::string>& plainFields);

}  // namespace korva::testing
