// Printing the records of the data files by their layouts, as text or JSON.
//
// A record is turned into a Node: its file and record number, a title, the decoded
// fields in layout order and, when a client is followed through its chains, child
// nodes (fees with their description lines, ledger payments with their allocations
// ...). Damaged data (a field that breaks its layout, a chain that loops or leaves
// its file) surfaces as the data library's DataError naming file and record.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/record.h"

namespace korva::dump {

struct Value {
  std::string name;
  std::string text;     // a number's literal, or the raw bytes of a text field
  bool number = false;  // true: printed bare; false: printed quoted and escaped
};

struct Node {
  std::string title;  // "qzfee.dta record 17" or "entry 3"
  std::string file;
  long record = 0;
  std::string kind;  // "bill", "payment", "header" ... (empty when the file has one kind)
  std::vector<Value> fields;
  std::vector<Node> children;
};

struct Settings {
  int decimals = 2;  // client-number decimals (clientNumberFormat)
};

// Names of the files vxdump knows, in file-set order.
const std::vector<std::string>& knownFiles();
bool isKnownFile(const std::string& name);
std::size_t recordLength(const std::string& name);

// The decoded record `number` of file `name` (one of knownFiles()).
Node describe(const std::string& name, const Record& record, long number, const Settings& settings);

// Calls `sink` with each record of the file (or only record `only`), in order.
// Index files give their header, then one node per entry 1..keyCount (for `only`, the
// entries of that record). Throws IoError when the file cannot be read and DataError
// on damaged data.
void dumpFile(const std::string& dataPath, const std::string& name, std::optional<long> only,
              const Settings& settings, const std::function<void(const Node&)>& sink);

// The client whose stored number is `clientNumber`, with all its chains followed.
// Empty when there is no such client.
std::optional<Node> dumpClient(const std::string& dataPath, long long clientNumber,
                               const Settings& settings);

// Output.
void printText(std::ostream& out, const Node& node, int depth = 0);
void printJson(std::ostream& out, const Node& node);

// "100.01" (with 2 decimals) -> 10001; empty when malformed or with too many decimals.
std::optional<long long> parseClientNumber(const std::string& text, int decimals);

}  // namespace korva::dump
