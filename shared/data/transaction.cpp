// Transactions: the pass-through form. Writes go straight to the files; the lock,
// the journal and the audit trail are built on this interface.
#include "data/transaction.h"

#include <vector>

namespace korva {

struct Transaction::State {
  FileSet* files = nullptr;
  std::string program;
  std::string action;
  std::vector<std::pair<std::string, std::string>> facts;
  bool committed = false;
};

Transaction::Transaction(FileSet& files, std::string program, std::string action)
    : state_(std::make_unique<State>()) {
  state_->files = &files;
  state_->program = std::move(program);
  state_->action = std::move(action);
  files.dropCaches();
}

Transaction::~Transaction() = default;

void Transaction::enlist(RecordFile&) {}

void Transaction::fact(const std::string& name, const std::string& value) {
  state_->facts.emplace_back(name, value);
}

void Transaction::commit() { state_->committed = true; }

long Transaction::number() const { return 0; }

bool recoverJournal(const std::string&, ErrorTrap*) { return false; }

}  // namespace korva
