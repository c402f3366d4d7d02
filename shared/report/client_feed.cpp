#include "report/client_feed.h"

#include <filesystem>

#include "base/text.h"
#include "data/signal_cleanup.h"

namespace korva {

int clientTimekeeper(const ClientRecord& client, char role) {
  switch (role) {
    case 'S': return client.secondaryTimekeeper();
    case 'O': return client.originatingTimekeeper();
    default: return client.primaryTimekeeper();
  }
}

ClientFilter ClientFilter::of(const SelectionAnswers& a) {
  ClientFilter f;
  f.alphabetical = a.clientOrder == "A";
  f.firstName = padRight(a.firstName, 8);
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

OrderFile::OrderFile(FileSet& files, const std::string& stationSuffix)
    : file_(files.openWorkFile(stationSuffix, WorkFileId::Order, Access::Truncate)) {}

OrderFile::~OrderFile() {
  std::error_code ec;
  std::filesystem::remove(file_.path(), ec);
  keepOnSignal(file_.path());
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
      auto [record, timekeeper] = order_->read(++orderPos_);
      if (timekeeper != filedTimekeeper_) continue;
      files_.file(FileId::Client).readInto(record, client);
      return record;
    }
    return std::nullopt;
  }
  while (walk_ && walk_->next(client)) {
    switch (filter_.test(client)) {
      case ClientFilter::Verdict::Keep: return walk_->recordNumber();
      case ClientFilter::Verdict::End: return std::nullopt;
      case ClientFilter::Verdict::Skip: break;
    }
  }
  return std::nullopt;
}

}  // namespace korva
