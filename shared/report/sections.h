// The section engine of the client reports: one section per timekeeper (or a single
// one), the client walk with its order file, the client groups with their subtotals
// and the section totals.
//
// A report is a class satisfying SectionReport (below); the engine decides which
// clients are reported in which section, when a group's subtotal and a section's total
// are due, and when a level needs a new page; the report adds up a client's figures and
// prints its lines. example_report.h shows a complete small report.
//
// Sections run from the first to the last timekeeper of the range. The first section
// walks the client chain; in timekeeper order ("Y") it marks every client's timekeeper
// (of the chosen role) as pending and files the clients of other timekeepers (in the
// order file, and with their client records and figures in FiledClients) for those
// timekeepers' sections, which only read them back. Without
// timekeeper order there is one section. By working timekeeper (role "W") every
// section walks the chain again and nothing is filed; which sections run is a
// SectionOptions choice.
//
// A report that says how to add up a client's figures on their own (FiguresAheadReport)
// has them added up ahead by other threads in the first section (not by working
// timekeeper): see figures_ahead.h. A report that can be copied for one section
// (SectionCopyReport) has its later sections printed by other threads into memory
// while they are written out in order, when the report goes to a file: see
// LaterSections below.
//
// Levels: a group (clients with the same integer client number) gets a subtotal when
// subtotals by client are on and it counted at least two reported clients, or at least
// one with subtotals only. A section gets its total unless the report prints details
// and the section started no page. With headings "N" a level prints only when it is the
// "only" level (totals only for the total, subtotals only for a subtotal). Details are
// printed unless totals only or subtotals only is "Y".
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/money.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "report/client_feed.h"
#include "report/figures_ahead.h"
#include "report/filed_clients.h"
#include "report/report_job.h"
#include "runtime/frame.h"
#include "runtime/report.h"
#include "runtime/selection.h"

namespace korva {

// What a report adds up per client and keeps per group and section: figures in whole
// hundredths (or other whole units) that add with +=, are none() when all are zero,
// and go to and from the kKept values filed for later sections.
template <class F>
concept ReportFigures = std::semiregular<F> &&
    requires(F& f, const F& cf, std::span<Money> out, std::span<const Money> in) {
  { std::integral_constant<std::size_t, F::kKept>::value } -> std::convertible_to<std::size_t>;
  { cf.none() } -> std::same_as<bool>;
  { f += cf } -> std::same_as<F&>;
  { cf.keep(out) } -> std::same_as<void>;   // writes kKept values
  { f.restore(in) } -> std::same_as<void>;  // reads them back
};

enum class Level { Subtotal, Total };

// Where the engine stands, for the report's callbacks.
struct SectionState {
  int timekeeper = 0;          // the section's timekeeper (the first of the range in one pass)
  std::string timekeeperName;  // its name, blank when it has no record
  bool first = true;           // the first section: the one that walks and files
  int clientTimekeeper = 0;    // the reported client's timekeeper of the chosen role
  ClientGroup group;           // the current client group (subtotals by client)
  TimekeeperFlags pending;     // timekeepers whose section is still to run
};

// What a report supplies. Every callback that prints returns false when the user
// escaped (the engine then abandons the report):
//   using Figures = ...;                                a ReportFigures type
//   void beginSection(const SectionState&)              set-up per section
//   Figures clientFigures(const ClientRecord&, SectionState&)
//       the client's figures added up (none() leaves the client out); a report by
//       working timekeeper may mark other timekeepers' sections pending here
//   bool detail(const ClientRecord&, const Figures&, const SectionState&)
//       the client's lines, with its own page checks (pageStart when needed)
//   bool pageStart(const SectionState&)                 startPage and the headings
//   int levelLines(Level)                               lines a level needs on its page
//   bool printLevel(Level, bool only, const Figures&, const SectionState&)
//       a subtotal (of state.group) or a section total; `only` when it is the only
//       level printed (subtotals only, totals only)
//   static constexpr std::array kPrintedClientFields{...}
//       the client fields detail() uses beyond kSectionClientFields: a client filed
//       for a later section comes back with only these (zeros elsewhere)
template <class R>
concept SectionReport = ReportFigures<typename R::Figures> &&
    std::convertible_to<decltype(R::kPrintedClientFields), std::span<const RecordField>> &&
    requires(R& r, SectionState& s, const SectionState& cs, const ClientRecord& client,
             const typename R::Figures& f, Level level, bool only) {
  { r.beginSection(cs) } -> std::same_as<void>;
  { r.clientFigures(client, s) } -> std::same_as<typename R::Figures>;
  { r.detail(client, f, cs) } -> std::same_as<bool>;
  { r.pageStart(cs) } -> std::same_as<bool>;
  { r.levelLines(level) } -> std::convertible_to<int>;
  { r.printLevel(level, only, f, cs) } -> std::same_as<bool>;
};

// A report whose later sections (in timekeeper order) may be printed by other threads:
// R(report, out, files) is a copy of it for one section, printing to `out` and reading
// `files` (the timekeeper file of that thread) where it reads files at all.
template <class R>
concept SectionCopyReport = requires(const R& r, ReportOutput& out, FileSet& files) {
  R(r, out, files);
};

// The client fields the engine uses for a filed client: its group's number and name,
// and its timekeeper of each role.
inline constexpr std::array kSectionClientFields{
    client::kClientNumber, client::kClientName, client::kPrimaryTimekeeper,
    client::kSecondaryTimekeeper, client::kOriginatingTimekeeper};

struct SectionOptions {
  int pageLength = 22;  // ReportOutput::pageLength() of the report
  // A client group opens at every client the walk finds, even one without figures or
  // one filed for a later section (false); or only at a client this section reports.
  bool groupsAtReportedClients = false;
  // By working timekeeper: every timekeeper of the range gets a section (true), or
  // only the first and those the report marked pending.
  bool everyWorkingSection = true;
  // Memory the later sections printed ahead on other threads may take together.
  std::size_t aheadBytes = 12 * 1024 * 1024;
};

template <SectionReport R>
class Sections {
 public:
  using Figures = typename R::Figures;

  Sections(R& report, Frame& frame, ReportOutput& out, const SelectionAnswers& answers,
           FileSet& files, SectionOptions options = {})
      : report_(report),
        frame_(frame),
        out_(out),
        a_(answers),
        files_(files),
        options_(options),
        totalsOnly_(answers.totalsOnly == "Y"),
        subtotalsOnly_(answers.subtotalsOnly == "Y"),
        byClient_(answers.subtotalByClient == "Y"),
        inOrder_(answers.timekeeperOrder == "Y"),
        role_(answers.timekeeperKind.empty() ? 'P' : answers.timekeeperKind[0]),
        working_(role_ == 'W'),
        decimals_(frame.context().clientNumberDecimals()) {}

  // The later sections of the last run() printed on other threads.
  int printedAhead() const { return printedAhead_; }

  // One later section from `reader` alone, as section(t) prints it (for LaterSections).
  // Its clients are records of the client file as `origin` names it.
  bool sectionFrom(int t, FiledClients::Reader& reader,
                   std::shared_ptr<const RecordOrigin> origin) {
    reader_ = &reader;
    filedOrigin_ = std::move(origin);
    const bool done = section(t);
    reader_ = nullptr;
    return done;
  }

  // All sections, with the order file and the filed figures the mode needs (created
  // here, deleted at the end); false when abandoned by escape.
  bool run() {
    std::optional<OrderFile> order;
    std::optional<FiledClients> filed;
    if (!working_) order.emplace(files_, frame_.context().stationSuffix());
    if (!working_ && inOrder_) {
      std::vector<RecordField> kept(kSectionClientFields.begin(), kSectionClientFields.end());
      kept.insert(kept.end(), R::kPrintedClientFields.begin(), R::kPrintedClientFields.end());
      filed.emplace(filedClientsPath(frame_.context()), Figures::kKept, kept, &frame_);
    }
    ClientFeed feed(files_, ClientFilter::of(a_));
    order_ = order ? &*order : nullptr;
    filed_ = filed ? &*filed : nullptr;
    feed_ = &feed;

    s_.pending.clear();
    s_.pending.set(a_.firstTimekeeper);
    printedAhead_ = 0;
    bool escaped = false;
    std::optional<LaterSections> later;
    for (int t = a_.firstTimekeeper; t <= a_.lastTimekeeper; ++t) {
      subtotal_ = {};
      total_ = {};
      s_.group = {};
      const bool everySection = working_ && options_.everyWorkingSection;
      if (!everySection && !s_.pending.test(t)) continue;
      if (later && t != a_.firstTimekeeper) {
        const Taken taken = later->take(t);
        if (taken == Taken::Escape) {
          escaped = true;
          break;
        }
        if (taken == Taken::Written) {
          out_.endSection();
          continue;
        }
      }
      escaped = !section(t);
      out_.endSection();
      if (!inOrder_ || escaped) break;
      if (t == a_.firstTimekeeper) startLater(later);
    }
    later.reset();
    s_.pending.clear();
    feed_ = nullptr;
    order_ = nullptr;
    filed_ = nullptr;
    return !escaped;
  }

 private:
  enum class Next { Client, End, Escape };

  bool poll() { return !out_.escaped(); }

  // One section; false on escape.
  bool section(int t) {
    s_.timekeeper = t;
    // Later sections exist because clients name their timekeeper; the first one, and
    // every section by working timekeeper, may have none.
    const bool named = t != a_.firstTimekeeper && !(working_ && options_.everyWorkingSection);
    s_.timekeeperName = (named ? namedTimekeeper(files_, t) : timekeeperOrBlank(files_, t)).name;
    out_.pageCount = 0;
    out_.lineCount = options_.pageLength + 1;  // the first entry starts a page
    s_.first = t == a_.firstTimekeeper;
    if (s_.first) {
      feed_->position();
      startAhead();
    } else if (working_) {
      feed_->restartWalk();
    } else if (filed_ != nullptr && reader_ == nullptr) {
      filed_->startSection(t);
    }
    report_.beginSection(s_);
    ClientRecord client;
    for (;;) {
      Figures figures;
      const Next n = nextEntry(client, figures);
      if (n == Next::Escape) return false;
      if (n == Next::End) break;
      if (!totalsOnly_ && !subtotalsOnly_ && !report_.detail(client, figures, s_)) return false;
    }
    ahead_.reset();
    if (byClient_ && !printLevel(Level::Subtotal)) return false;
    return printLevel(Level::Total);
  }

  void startAhead() {
    if constexpr (FiguresAheadReport<R>) {
      using Ahead = typename decltype(ahead_)::value_type;
      const int workers = Ahead::workersFor(aheadWorkerCount(), R::kFigureFiles.size());
      if (!working_ && workers > 0) {
        ahead_.emplace(
            *feed_, files_.dataPath(), R::kFigureFiles, report_.figureMaker(), workers,
            ClientFilter::of(a_), files_.file(FileId::Client).origin(), [this] { return !poll(); },
            AheadTuning{.leaveWhenCrowded = aheadWorkersSized()});
        // The workers read these files now; this thread only for what they could not.
        for (FileId id : R::kFigureFiles) files_.file(id).limitCache(Ahead::kWorkerCacheBlocks);
        ownCache_ = false;
      }
    }
  }

  // The workers all left (kept waiting for a processor): this thread reads the figure
  // files with a whole cache again.
  void takeOwnCache() {
    if constexpr (FiguresAheadReport<R>)
      for (FileId id : R::kFigureFiles) files_.file(id).limitCache(RecordFile::kCacheBlocks);
    ownCache_ = true;
  }

  // Opens the client's group when it starts a new one, with the subtotal of the group
  // before; false on escape.
  bool enterGroup(const ClientRecord& client) {
    const long long g = client.clientNumber() / power10(decimals_);
    if (g == s_.group.number) return true;
    if (s_.group.number != -1 && !printLevel(Level::Subtotal)) return false;
    s_.group.number = g;
    // Into the name's own buffer: a new string for every group would be allocated.
    s_.group.name.assign(client.textView(client::kClientName.offset, client::kClientName.width));
    s_.group.counted = 0;
    return true;
  }

  // The next client with figures to report in this section.
  Next nextEntry(ClientRecord& client, Figures& figures) {
    for (;;) {
      if (!poll()) return Next::Escape;
      if (out_.destination == "P") frame_.writeHighlightAt(1830, "...SEARCHING FILE...");
      std::optional<long> record;
      const bool fromFiled = !s_.first && !working_;
      bool added = false;
      std::array<Money, Figures::kKept> values{};
      if (fromFiled) {
        if (reader_ != nullptr)
          record = reader_->next(client, values);
        else if (filed_ != nullptr)
          record = filed_->next(client, values);
        if (record) {
          const std::shared_ptr<const RecordOrigin>& origin =
              filedOrigin_ ? filedOrigin_ : files_.file(FileId::Client).origin();
          if (client.origin() == origin)
            client.setNumber(*record);  // the same origin: no count to change
          else
            client.setOrigin(origin, *record);
        }
      } else if (ahead_) {
        if (auto entry = ahead_->next(client, figures)) {
          record = entry->record;
          added = entry->added;
          if (!added && !ownCache_ && ahead_->workersGone()) takeOwnCache();
        } else if (ahead_->escaped()) {
          return Next::Escape;
        }
      } else {
        record = feed_->next(client);
      }
      if (!record) return Next::End;
      if (byClient_ && !options_.groupsAtReportedClients && !enterGroup(client))
        return Next::Escape;
      if (fromFiled) {
        figures = Figures{};
        figures.restore(values);
      } else if (!added) {
        figures = report_.clientFigures(client, s_);
      }
      if (figures.none()) continue;
      const int timekeeper = clientTimekeeper(client, role_);
      if (!working_ && s_.first) {
        s_.pending.set(timekeeper);
        if (inOrder_ && timekeeper != s_.timekeeper) {
          // Reported in its own timekeeper's section.
          if (order_ != nullptr) order_->append(*record, timekeeper);
          if (filed_ != nullptr) {
            figures.keep(values);
            filed_->append(*record, timekeeper, client, values);
          }
          continue;
        }
      }
      if (byClient_ && options_.groupsAtReportedClients && !enterGroup(client)) return Next::Escape;
      s_.clientTimekeeper = timekeeper;
      subtotal_ += figures;
      total_ += figures;
      if (byClient_) ++s_.group.counted;
      return Next::Client;
    }
  }

  // Later sections printed ahead: once the first section has filed every client, other
  // threads print the later sections, each into memory with a copy of the report and
  // its own timekeeper file, while this thread writes them to the report file in
  // order. Each section's pages count from 1, so what it prints does not depend on
  // the sections before it. A section a thread could not print (too long for its
  // share of memory, a file it could not read, any error) is printed here as without
  // threads, with the usual messages, and so is every section still left when the
  // threads could not start. This thread looks for Esc while it waits.
  enum class Taken { Written, Here, Escape };

  class LaterSections {
   public:
    LaterSections(Sections& engine, std::vector<int> timekeepers, int threads)
        : engine_(engine),
          window_(static_cast<std::size_t>(threads)),
          like_(engine.frame_),
          report_(engine.report_, like_, engine.files_) {
      // What the threads copy: left as it is from here on, whatever this thread does.
      like_.renderAhead(engine.out_, 0, stopped_);
      for (int t : timekeepers)
        jobs_.push_back(Job{.timekeeper = t, .state = State::Open, .text = {}});
      alive_ = threads;
      for (int i = 0; i < threads; ++i) {
        try {
          threads_.emplace_back([this] {
            print();
            {
              std::lock_guard lock(mutex_);
              --alive_;
            }
            changed_.notify_all();
          });
        } catch (const std::system_error&) {
          // No more threads to be had: those started (if any) print the sections.
          std::lock_guard lock(mutex_);
          alive_ -= threads - i;
          break;
        }
      }
    }
    ~LaterSections() {
      {
        std::lock_guard lock(mutex_);
        stopped_ = true;
      }
      changed_.notify_all();
      for (std::thread& t : threads_) t.join();
    }
    LaterSections(const LaterSections&) = delete;
    LaterSections& operator=(const LaterSections&) = delete;

    // Section t at its turn: written here when a thread printed it; Here when this
    // thread is to print it.
    Taken take(int t) {
      std::unique_lock lock(mutex_);
      while (next_ < jobs_.size() && jobs_[next_].timekeeper != t) ++next_;
      if (next_ == jobs_.size()) return Taken::Here;
      Job& job = jobs_[next_];
      for (;;) {
        if (job.state == State::Open && alive_ == 0) job.state = State::Failed;  // printed here
        if (job.state != State::Open && job.state != State::Printing) break;
        changed_.wait_for(lock, kReportWaitPoll);
        lock.unlock();
        const bool escaped = !engine_.poll();
        lock.lock();
        if (escaped) return Taken::Escape;
      }
      ++next_;
      changed_.notify_all();  // room in the window
      if (job.state == State::Failed) return Taken::Here;
      std::string text = std::move(job.text);
      lock.unlock();
      if (!engine_.poll()) return Taken::Escape;
      engine_.out_.writeRendered(std::move(text), job.pages, job.lines);
      ++engine_.printedAhead_;
      return Taken::Written;
    }

   private:
    enum class State { Open, Printing, Printed, Failed };
    struct Job {
      int timekeeper;
      State state = State::Open;
      std::string text;
      int pages = 0;
      int lines = 0;
    };

    void print() {
      nameWorkerThread();
      std::optional<FileSet> files;
      std::shared_ptr<const RecordOrigin> origin;
      try {
        files.emplace(engine_.files_.dataPath(), nullptr);
        files->open(FileId::Timekeeper, Access::ReadOnly);
        // Damage found in a filed client marks only this thread's file set: the
        // report's thread prints that section again and finds it itself.
        origin = std::make_shared<const RecordOrigin>(
            RecordOrigin{std::string(fileInfo(FileId::Client).name), files->integrity()});
      } catch (...) {
        return;  // the report's thread prints what is left itself
      }
      for (;;) {
        Job* job = nullptr;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(
              lock, [&] { return stopped_ || (job = open()) != nullptr || next_ == jobs_.size(); });
          if (stopped_ || job == nullptr) return;
          job->state = State::Printing;
        }
        State result = State::Failed;
        try {
          ReportOutput out(engine_.frame_);
          out.renderAhead(like_, engine_.options_.aheadBytes / window_, stopped_);
          R report(report_, out, *files);
          Sections section(report, engine_.frame_, out, engine_.a_, *files, engine_.options_);
          FiledClients::Reader reader(*engine_.filed_, job->timekeeper);
          if (section.sectionFrom(job->timekeeper, reader, origin)) {
            job->pages = out.pageCount;
            job->lines = out.lineCount;
            job->text = out.takeRendered();
            result = State::Printed;
          }
        } catch (...) {
          job->text.clear();
        }
        {
          std::lock_guard lock(mutex_);
          job->state = result;
        }
        changed_.notify_all();
      }
    }

    // The first section of the window no thread has begun (under mutex_).
    Job* open() {
      for (std::size_t i = next_; i < jobs_.size() && i < next_ + window_; ++i)
        if (jobs_[i].state == State::Open) return &jobs_[i];
      return nullptr;
    }

    Sections& engine_;
    const std::size_t window_;          // sections printed ahead at most
    std::atomic<bool> stopped_{false};  // set under mutex_; outputs rendering ahead read it
    ReportOutput like_;                 // the output's answers
    const R report_;                    // the report as the first section left it
    std::vector<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;  // the job whose turn is next (under mutex_)
    int alive_ = 0;         // threads still printing sections (under mutex_)
    std::vector<std::thread> threads_;
  };

  // Starts printing the later sections ahead when the report and its output allow.
  void startLater(std::optional<LaterSections>& later) {
    if constexpr (SectionCopyReport<R>) {
      if (working_ || filed_ == nullptr || !out_.canRenderAhead()) return;
      std::vector<int> timekeepers;
      for (int t = a_.firstTimekeeper + 1; t <= a_.lastTimekeeper; ++t)
        if (s_.pending.test(t)) timekeepers.push_back(t);
      const int threads = std::min<int>(aheadWorkerCount(), static_cast<int>(timekeepers.size()));
      if (threads <= 0) return;
      filed_->finishFiling();
      later.emplace(*this, std::move(timekeepers), threads);
    }
  }

  // The subtotal of the group or the section total; false on escape.
  bool printLevel(Level level) {
    const bool total = level == Level::Total;
    Figures& figures = total ? total_ : subtotal_;
    const bool only = total ? totalsOnly_ : subtotalsOnly_;
    if (out_.headings == "N" && !only) return reset(figures);
    if (total) {
      if (!totalsOnly_ && out_.pageCount == 0) return true;
    } else {
      if (s_.group.counted == 0) return reset(figures);
      if (s_.group.counted < 2 && !subtotalsOnly_) return reset(figures);
    }
    if (out_.needsNewPage(report_.levelLines(level), options_.pageLength) && !report_.pageStart(s_))
      return false;
    if (!poll()) return false;
    if (!report_.printLevel(level, only, figures, s_)) return false;
    return reset(figures);
  }

  bool reset(Figures& figures) {
    figures = {};
    s_.group.counted = 0;
    return true;
  }

  static long long power10(int d) {
    long long m = 1;
    for (int i = 0; i < d; ++i) m *= 10;
    return m;
  }

  R& report_;
  Frame& frame_;
  ReportOutput& out_;
  const SelectionAnswers& a_;
  FileSet& files_;
  const SectionOptions options_;
  const bool totalsOnly_;
  const bool subtotalsOnly_;
  const bool byClient_;
  const bool inOrder_;
  const char role_;
  const bool working_;
  const int decimals_;

  OrderFile* order_ = nullptr;
  FiledClients* filed_ = nullptr;
  FiledClients::Reader* reader_ = nullptr;           // a later section printed on another thread
  std::shared_ptr<const RecordOrigin> filedOrigin_;  // and the client file it names
  ClientFeed* feed_ = nullptr;
  std::optional<FiguresAhead<typename FigureMakerOf<R>::type, Figures>> ahead_;
  bool ownCache_ = true;  // this thread's figure files keep their whole cache
  SectionState s_;
  int printedAhead_ = 0;
  Figures subtotal_{};
  Figures total_{};
};

}  // namespace korva
