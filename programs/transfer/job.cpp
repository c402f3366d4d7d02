// VXTRANSF from the start to the return to the menu: passes of questions and one
// transfer each, then the verification list.
#include <filesystem>

#include "base/text.h"
#include "runtime/editor.h"
#include "transfer.h"

namespace korva::transfer {

TransferList::TransferList(const FileSet& files, const std::string& stationSuffix)
    : path_(workFileName(files.dataPath(), stationSuffix, WorkFileId::TransferList)),
      file_(path_, workFileBaseName(stationSuffix, WorkFileId::TransferList), tver::kLength,
            Access::Truncate, files.trap()) {}

TransferList::~TransferList() {
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

void TransferList::append(char kind, const MovedEntry& moved, long long oldClientNumber) {
  appendAll(kind, {moved}, oldClientNumber);
}

void TransferList::appendAll(char kind, const std::vector<MovedEntry>& moved,
                             long long oldClientNumber) {
  // In writes of up to kListChunk records: one system call for many entries.
  constexpr std::size_t kListChunk = 256;
  Record chunk;
  auto& bytes = chunk.bytes();
  long first = count_ + 1;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    TransferListRecord r;
    r.setListKind(kind);
    r.setListNewRecord(moved[i].newRecord);
    r.setListOldReference(moved[i].reference);
    r.setListNewReferenceText(countText(moved[i].newCount, client::kChainCountWidth));
    r.setListOldClient(oldClientNumber);
    bytes.insert(bytes.end(), r.bytes().begin(), r.bytes().end());
    ++count_;
    if (bytes.size() == kListChunk * tver::kLength || i + 1 == moved.size()) {
      file_.write(first, chunk);
      bytes.clear();
      first = count_ + 1;
    }
  }
}

State::State(Frame& frame, FileSet& files)
    : answers(frame.context()), output(frame), list(files, frame.context().stationSuffix()) {
  std::string today = frame.context().todayDate;
  if (today.size() != 6) today = systemDateMMDDYY();
  output.reportDate = splitDate(today).shown();
}

namespace {

// "TASK COMPLETE - ENTER 'OK' TO CONTINUE...": true for another pass, false on escape.
bool askTaskComplete(Frame& frame) {
  for (;;) {
    frame.writeAt(1800, "TASK COMPLETE - ENTER 'OK' TO CONTINUE...");
    Field f;
    f.fieldPos = 1841;
    f.fieldType = "A";
    f.fieldFormat = 2;
    f.allowEscape = true;
    editField(frame, f);
    if (frame.escape) return false;
    if (f.backUp) continue;
    if (f.fieldValue == "OK" || f.fieldValue == "ok") return true;
  }
}

// Runs the confirmed transfer and shows how it went. True for another pass.
bool transfer(Frame& frame, State& state, FileSet& files, const Selection& s) {
  const bool fees = s.kind == EntryKind::Fee;
  frame.writeHighlightAt(
      1600, std::string("< TRANSFERRING ") + (fees ? "FEES" : "COSTS/PAYMENTS") + " > ");
  const TransferRun run = transferSelection(files, s, frame.context().clientNumberDecimals());
  files.closeAll();
  state.list.appendAll(fees ? 'F' : 'C', run.moved, run.oldClientNumber);
  if (run.moved.empty()) {
    frame.bell();
    frame.writeHighlightAt(1635, "NONE SELECTED");
  }
  return askTaskComplete(frame);
}

}  // namespace

void vxtransf(Frame& frame) {
  // A journal left by a crashed update was rolled back by the frame before the job.
  FileSet files(frame.context().dataPath, &frame);
  State state(frame, files);
  Selection selection;
  for (;;) {
    files.open(FileId::ClientKey, Access::ReadWrite);
    files.open(FileId::Client, Access::ReadWrite);
    if (!askPass(frame, state, files, selection)) break;
    if (!transfer(frame, state, files, selection)) break;
  }
  files.closeAll();
  offerTransferList(frame, state);
  frame.returnToMenu();
}

}  // namespace korva::transfer
