#include "report/client_feed.h"

#include <charconv>
#include <cstring>
#include <filesystem>

#include "base/text.h"
#include "data/signal_cleanup.h"

namespace korva {

int clientTimekeeper(const ClientRecord& client, char role) {
  switch (role) {
    case 'S':
      return client.secondaryTimekeeper();
    case 'O':
      return client.originatingTimekeeper();
    default:
      return client.primaryTimekeeper();
  }
}

ClientFilter ClientFilter::of(const SelectionAnswers& a) {
  ClientFilter f;
  f.alphabetical = a.clientOrder == "A";
  f.firstName = padRight(a.firstName, 8);
  // The ending name is filled with "Z" so that it takes in the names that begin with it: "SM"
  // becomes "SMZZZZZZ", and SMITH still sorts below that.
  f.lastNameZ = zPaddedName(a.lastName);
  f.firstClient = a.firstClient;
  f.lastClient = a.lastClient;
  f.role = a.timekeeperKind.empty() ? 'P' : a.timekeeperKind[0];
  f.firstTimekeeper = a.firstTimekeeper;
  f.lastTimekeeper = a.lastTimekeeper;
  f.freqChoice = a.freqChoice.empty() ? '3' : a.freqChoice[0];
  f.freqCode = a.freqCode.empty() ? ' ' : a.freqCode[0];
  return f;
}

ClientFilter::Verdict ClientFilter::test(const ClientRecord& client) const {
  const long long number = client.clientNumber();
  if (alphabetical) {
    const std::string name = client.sortName();
    if (name < firstName) return Verdict::Skip;
    if (name > lastNameZ) return Verdict::End;
    // In name order a number outside the range says nothing about the clients that follow, so this
    // must skip; End here would cut the report short.
    if (number < firstClient || number > lastClient) return Verdict::Skip;
  } else {
    if (number < firstClient) return Verdict::Skip;
    if (number > lastClient) return Verdict::End;
  }
  if (client.primaryTimekeeper() == 0) return Verdict::Skip;
  if (role != 'W') {
    const int t = clientTimekeeper(client, role);
    if (t < firstTimekeeper || t > lastTimekeeper) return Verdict::Skip;
  }
  const bool same = client.optBillingFrequency() == freqCode;
  if (freqChoice == '1' && !same) return Verdict::Skip;
  if (freqChoice == '2' && same) return Verdict::Skip;
  return Verdict::Keep;
}

DateLimits DateLimits::of(const SelectionAnswers& a) {
  DateLimits d;
  d.useBegin = a.useBeginDate == "Y";
  d.begin = dateKeyNumber(a.beginDate.key());
  d.useEnd = a.useEndDate == "Y";
  d.end = dateKeyNumber(a.endDate.key());
  return d;
}

DateLimits DateLimits::until(bool use, const DateParts& end) {
  DateLimits d;
  d.useEnd = use;
  d.end = dateKeyNumber(end.key());
  return d;
}

OrderFile::OrderFile(FileSet& files, const std::string& stationSuffix)
    : file_(files.openWorkFile(stationSuffix, WorkFileId::Order, Access::Truncate)) {}

// A work file of this report only: what is still to be written is of no use now.
OrderFile::~OrderFile() {
  // With an error code a failed delete is ignored instead of thrown, and a throw from a destructor
  // would end the program.
  std::error_code ec;
  std::filesystem::remove(file_.path(), ec);
}

void OrderFile::append(long clientRecord, int timekeeper) {
  // Straight into the run of records, so that filing a client allocates nothing.
  const std::size_t at = static_cast<std::size_t>(written_ - flushed_) * kLength;
  run_.setPointer(at, clientRecord);
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, timekeeper);
  run_.setText(at + 8, 3, std::string_view(digits, ec == std::errc() ? end - digits : 0));
  ++written_;
  if (written_ - flushed_ == static_cast<long>(kPerWrite)) flush();
}

// Records are numbered from 1, so a run starts at flushed_ + 1. With 5000 entries, the first 4096
// go out as one full run and the other 904 start at record 4097. The short run is copied to its
// exact size, since the rest of run_ holds old or unused bytes.
void OrderFile::flush() {
  const long pending = written_ - flushed_;
  if (pending == 0) return;
  if (pending == static_cast<long>(kPerWrite)) {
    file_.write(flushed_ + 1, run_);
  } else {
    Record part(
        std::vector<std::uint8_t>(run_.data(), run_.data() + pending * static_cast<long>(kLength)));
    file_.write(flushed_ + 1, part);
  }
  flushed_ = written_;
}

std::pair<long, int> OrderFile::read(long n) {
  // The entry asked for may still be in memory only.
  flush();
  file_.readInto(n, buffer_);
  return {buffer_.pointer(0), static_cast<int>(buffer_.count(8, 3))};
}

ClientFeed::ClientFeed(FileSet& files, const ClientFilter& filter)
    : files_(files), filter_(filter) {}

void ClientFeed::position() {
  start_ = filter_.alphabetical ? positionByName(files_, filter_.firstName)
                                : positionByNumber(files_, filter_.firstClient);
  restartWalk();
}

void ClientFeed::restartWalk() {
  // The start found by position is used again, so a second pass needs no new search.
  walk_.emplace(files_, filter_.alphabetical ? ChainOrder::Name : ChainOrder::Number, start_);
}

std::optional<long> ClientFeed::next(ClientRecord& client) {
  while (walk_ && walk_->next(client)) {
    switch (filter_.test(client)) {
      case ClientFilter::Verdict::Keep:
        return walk_->recordNumber();
      case ClientFilter::Verdict::End:
        // The walk stays open, so a caller must stop at the first empty answer; another call would
        // read on beyond the range. The client argument then holds the rejected client.
        return std::nullopt;
      case ClientFilter::Verdict::Skip:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace korva
