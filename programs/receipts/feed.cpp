/*
 * Hands a report section its clients one at a time, from one of two sources that next() chooses by
 * filed_. While walking, it follows the chain through walk_ and drops clients outside the filter;
 * in a filed section it scans the order file and fetches the client record for each match.
 * position() has to run first, since it finds start_, from which restartWalk() begins again.
 */
#include "feed.h"

#include <filesystem>

#include "base/text.h"

namespace korva::receipts {

int clientTimekeeper(const ClientRecord& client, char kind) {
  switch (kind) {
    case 'S': return client.secondaryTimekeeper();
    case 'O': return client.originatingTimekeeper();
    default: return client.primaryTimekeeper();
  }
}

OrderFile::OrderFile(FileSet& files, const std::string& stationSuffix)
    : file_(files.openWorkFile(stationSuffix, WorkFileId::Order, Access::Truncate)) {}

// The file is a work file of this report only.
OrderFile::~OrderFile() {
  // With an error code, remove() does not throw, so a failed deletion cannot escape the
  // destructor.
  std::error_code ec;
  std::filesystem::remove(file_.path(), ec);
}

void OrderFile::append(long clientRecord, int timekeeper) {
  Record r(kLength);
  r.setPointer(0, clientRecord);
  r.setText(8, 3, std::to_string(timekeeper));
  file_.write(written_ + 1, r);
  ++written_;
}

std::pair<long, int> OrderFile::read(long n) {
  file_.readInto(n, buffer_);
  return {buffer_.pointer(0), static_cast<int>(buffer_.count(8, 3))};
}

ClientFeed::ClientFeed(FileSet& files, const ClientFilter& filter, OrderFile* order)
    : files_(files), filter_(filter), order_(order) {}

void ClientFeed::position() {
  start_ = filter_.alphabetical ? positionByName(files_, filter_.firstName)
                                : positionByNumber(files_, filter_.firstClient);
  restartWalk();
}

void ClientFeed::restartWalk() {
  filed_ = false;
  walk_.emplace(files_, filter_.alphabetical ? ChainOrder::Name : ChainOrder::Number, start_);
}

void ClientFeed::startFiledSection(int t) {
  filed_ = true;
  filedTimekeeper_ = t;
  orderPos_ = 0;
}

std::optional<long> ClientFeed::next(ClientRecord& client) {
  if (filed_) {
    while (order_ != nullptr && orderPos_ < order_->written()) {
      // orderPos_ persists between calls, so each call resumes after the last match.
      auto [record, timekeeper] = order_->read(++orderPos_);
      if (timekeeper != filedTimekeeper_) continue;
      files_.file(FileId::Client).readInto(record, client);
      return record;
    }
    return std::nullopt;
  }
  while (walk_ && walk_->next(client)) {
    const long long number = client.clientNumber();
    if (filter_.alphabetical) {
      const std::string name = client.sortName();
      if (name < filter_.firstName) continue;
      if (name > filter_.lastNameZ) return std::nullopt;
      // Client numbers need not rise along the name chain, so one outside the range is only
      // skipped; a name past the end stops the walk.
      if (number < filter_.firstClient || number > filter_.lastClient) continue;
    } else {
      if (number < filter_.firstClient) continue;
      if (number > filter_.lastClient) return std::nullopt;
    }
    if (client.primaryTimekeeper() == 0) continue;
    if (filter_.kind != 'W') {
      const int t = clientTimekeeper(client, filter_.kind);
      if (t < filter_.firstTimekeeper || t > filter_.lastTimekeeper) continue;
    }
    // Choice '1' keeps the clients whose code equals freqCode, '2' keeps the others, and any other
    // choice keeps both.
    const bool same = client.optBillingFrequency() == filter_.freqCode;
    if (filter_.freqChoice == '1' && !same) continue;
    if (filter_.freqChoice == '2' && same) continue;
    return walk_->recordNumber();
  }
  return std::nullopt;
}

}  // namespace korva::receipts
