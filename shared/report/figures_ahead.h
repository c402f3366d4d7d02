// Client figures added up ahead of a report, on other threads.
//
// A report walks its clients (the client chain, or the client file in record order)
// and, per client, the client's transaction chains. The transaction chains take most
// of the time and do not depend on one another, so FiguresAhead walks the clients a
// window ahead of the report on a walker thread of its own, and worker threads add up
// the figures of the clients in the window, each with its own read-only file set, while
// the report's thread prints. The report takes the clients back in walk order, so what
// it prints is the same.
//
// Whatever a worker could not do (a file it could not open, damaged data, a failed
// read) the report's thread does again itself, through its own files: messages, retries
// through the error trap and the damaged-data mark come out exactly as without workers.
// Where the walker stops short of the end, the report's thread walks on from there.
// When the workers fall behind, the report's thread adds up the next client itself.
//
// Every hand-over between the threads goes through a mutex and a condition variable
// whose predicate is read under the mutex, so no wake-up can be lost. The report's
// thread never waits longer than kReportWaitPoll at once: between waits it polls Esc (the
// report is then abandoned) and checks again. A client a worker claimed and has not
// delivered after AheadTuning::stall, while no other worker delivered anything, is
// added up by the report's thread as if the worker had failed; what that worker
// delivers later is dropped.
//
// A worker sized by the machine (AheadTuning::leaveWhenCrowded) that finds itself kept
// waiting for a processor (report/processors.h crowded()) leaves after its run of
// clients: on a busy machine an extra thread only adds hand-overs to the same work.
//
// Memory: the window (AheadTuning::window clients) and a small read cache per worker and file.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "data/fileset.h"
#include "data/layouts.h"
#include "report/client_feed.h"
#include "report/processors.h"

namespace korva {

// Threads that add up figures ahead: KORVA_REPORT_THREADS when set (0 to 8; 0 none),
// otherwise the processors left idle besides the calling thread (report/processors.h),
// at most 7.
int aheadWorkerCount();
// Whether aheadWorkerCount() sizes the threads by the machine (no KORVA_REPORT_THREADS).
bool aheadWorkersSized();
// Names the calling thread "figures" (as ps and perf show it).
void nameWorkerThread();
// The longest the report's thread waits for other threads before it polls Esc again.
inline constexpr std::chrono::milliseconds kReportWaitPoll{20};

// A report whose figures can be added up ahead: figureMaker() gives a copyable function
// object `Figures (FileSet&, const ClientRecord&)` that reads only the files
// kFigureFiles names and changes nothing else (each thread uses its own copy).
template <class R>
concept FiguresAheadReport = requires(const R& r, FileSet& files, const ClientRecord& client) {
  { r.figureMaker()(files, client) } -> std::same_as<typename R::Figures>;
  std::span<const FileId>(R::kFigureFiles);
};

// The figure maker's type of a report (NoFigureMaker for one that has none).
struct NoFigureMaker {};
template <class R>
struct FigureMakerOf {
  using type = NoFigureMaker;
};
template <FiguresAheadReport R>
struct FigureMakerOf<R> {
  using type = decltype(std::declval<const R&>().figureMaker());
};

// The client walk FiguresAhead follows, walked again on its walker thread through that
// thread's own files: the client chain of a selection (ClientFeed) ...
struct ClientChainOrder {
  using Walk = ClientFeed;
  ClientChainOrder(ClientFilter f) : filter(std::move(f)) {}  // NOLINT: a filter is a chain order
  void open(FileSet& files) const {
    files.open(filter.alphabetical ? FileId::NameKey : FileId::ClientKey, Access::ReadOnly);
    files.open(FileId::Client, Access::ReadOnly);
  }
  void start(std::optional<Walk>& walk, FileSet& files) const {
    walk.emplace(files, filter);
    walk->position();
  }
  ClientFilter filter;
};

// ... or every client record in record order (ClientRecords).
struct ClientRecordOrder {
  using Walk = ClientRecords;
  void open(FileSet& files) const {
    files.open(FileId::ClientKey, Access::ReadOnly);  // its header counts the records
    files.open(FileId::Client, Access::ReadOnly);
  }
  void start(std::optional<Walk>& walk, FileSet& files) const { walk.emplace(files); }
};

// The points where the threads of FiguresAhead hand a client or a wait over: a test's
// hook (AheadTuning::pause) may yield or sleep at each, to shake out lost wake-ups.
enum class Handover {
  Walked,      // the walker (or the report's thread) put a client into the window
  Published,   // walked clients made claimable
  RoomWait,    // the walker waits for room in the window
  WorkWait,    // a worker waits for clients to claim
  Claimed,     // a worker claimed a client, before reading it
  Working,     // a worker read its client and adds it up
  Delivered,   // a worker delivered a client's figures
  TakenOwn,    // the report's thread claimed a client no worker had
  SlotWait,    // the report's thread waits for a worker's figures
  GivenUp,     // the report's thread stopped waiting for a worker and adds it up itself
  WalkerWait,  // the report's thread waits for the walker
  Taken,       // the report's thread gave a client out
};

// Sizes and bounds of the machinery; tests make them small.
struct AheadTuning {
  long window = 4096;  // clients walked ahead at most
  long run = 512;      // neighbouring clients a worker claims at once
  long publish = 64;   // clients walked between publishing (a divisor of window / 2)
  // How long a claimed client may stay undelivered, while no other is, before the
  // report's thread adds it up itself.
  std::chrono::milliseconds stall{2000};
  bool leaveWhenCrowded = false;      // workers leave when kept waiting for a processor
  void (*pause)(Handover) = nullptr;  // tests only
};

template <class Maker, class Figures, class Order = ClientChainOrder>
class FiguresAhead {
 public:
  // Blocks each worker caches per file: a run's entries lie mostly in a few of them.
  static constexpr std::size_t kWorkerCacheBlocks = 32;
  // What the workers' caches may take together; fewer workers when they would need more.
  static constexpr std::size_t kCacheBudget = 12 * 1024 * 1024;
  static int workersFor(int wanted, std::size_t files) {
    const std::size_t perWorker =
        std::max<std::size_t>(files, 1) * kWorkerCacheBlocks * RecordFile::kCacheBlockSize;
    return std::min(wanted, static_cast<int>(kCacheBudget / perWorker));
  }

  // Starts a walker thread on the clients in `order`, through its own files, and
  // `workers` threads on the clients it walks. `feed` is the report's own walk of the
  // same order, at its start: the report's thread walks on with it
  // where the walker stops short. The clients the walker gives get `origin` (the
  // report's client file) when the report takes them. `escaped` is the report's
  // escape poll (true when the user escaped), called while the report's thread waits.
  // Neighbouring clients a worker takes at once (tuning.run) mostly have their entries
  // in the same blocks, which its own cache then reads once.
  FiguresAhead(typename Order::Walk& feed, std::string dataPath, std::span<const FileId> files,
               Maker maker, int workers, Order order, std::shared_ptr<const RecordOrigin> origin,
               std::function<bool()> escaped, AheadTuning tuning = {})
      : window_(tuning.window),
        refill_(tuning.window / 2),
        tuning_(tuning),
        feed_(feed),
        dataPath_(std::move(dataPath)),
        files_(files.begin(), files.end()),
        maker_(std::move(maker)),
        order_(std::move(order)),
        origin_(std::move(origin)),
        escaped_(std::move(escaped)),
        slots_(std::make_unique<Slot[]>(static_cast<std::size_t>(window_))) {
    // The walker reads clients into these buffers from then on; given here, before
    // the other threads start, they cost no heap growth while those threads run.
    for (long i = 0; i < window_; ++i)
      slots_[static_cast<std::size_t>(i)].client.bytes().resize(client::kLength);
    // Without threads to be had, the report's thread walks and adds up what is left.
    try {
      threads_.emplace_back([this] { walk(); });
    } catch (const std::system_error&) {
      walking_ = false;
      return;
    }
    for (int i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
        ++workers_;
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~FiguresAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      stopping_.store(true, std::memory_order_relaxed);
    }
    ready_.notify_all();
    walked_.notify_all();
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  FiguresAhead(const FiguresAhead&) = delete;
  FiguresAhead& operator=(const FiguresAhead&) = delete;

  struct Entry {
    long record;  // the client's record number
    bool added;   // its figures were added up (otherwise the caller adds them up)
  };

  // The next client of the walk into `client`, with its figures into `figures` when a
  // worker added them up; nothing at the end of the walk, or when the user escaped
  // while the report's thread waited (escaped() then says so). An error of the client
  // walk is thrown when the report reaches the place it happened.
  std::optional<Entry> next(ClientRecord& client, Figures& figures) {
    if (walking_ && taken_ == filled_ && !waitForWalker()) return std::nullopt;
    if (!walking_ && filled_ - taken_ < refill_) fill();
    if (taken_ == filled_) {
      if (walkError_) std::rethrow_exception(std::exchange(walkError_, nullptr));
      return std::nullopt;
    }
    prefetchSlot(taken_ + kPrefetchAhead);
    Slot& s = slot(taken_);
    int state = kPending;
    const bool mine = s.state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel);
    if (mine) {
      pause(Handover::TakenOwn);
    } else if (state == kClaimed || state == kWorking) {
      state = waitForSlot(s);
      if (state == kClaimed) return std::nullopt;  // escaped
    }
    ++taken_;
    std::swap(client, s.client);
    const bool added = !mine && state == kDone;
    if (added) figures = s.figures;
    const long record = s.record;
    s.state.store(kTaken, std::memory_order_release);
    pause(Handover::Taken);
    if (walking_) {
      client.setOrigin(origin_, record);
      if (taken_ % tuning_.publish == 0) {
        {
          std::lock_guard lock(mutex_);
          takenShared_ = taken_;
        }
        room_.notify_one();
      }
    }
    return Entry{record, added};
  }

  // The last next() gave nothing because the user escaped.
  bool escaped() const { return escapedSeen_; }
  // Workers that left because they were kept waiting for a processor.
  int workersLeft() const { return left_.load(std::memory_order_relaxed); }
  // Every worker left so: the report's thread adds up everything from here on.
  bool workersGone() const { return workers_ > 0 && workersLeft() == workers_; }

 private:
  // A slot's state. kPending: walked, figures to add up; kClaimed: a thread claimed it
  // (a worker, still reading the client; or the report's thread, taking it); kWorking:
  // a worker adds it up; kDone / kFailed: added up, or not (a worker failed, or the
  // report's thread gave up waiting); kTaken: given out, free for the walk. The walker
  // (or the report's thread) moves kTaken to kPending; a worker kPending to kClaimed to
  // kWorking, and kWorking to kDone or kFailed under doneMutex_; the report's thread
  // kPending to kClaimed, kWorking to kFailed under doneMutex_, and the end states to
  // kTaken.
  enum : int { kTaken, kPending, kClaimed, kWorking, kDone, kFailed };

  struct Slot {
    std::atomic<int> state{kTaken};
    std::atomic<long> position{-1};  // the client's place in the walk
    long record = 0;
    ClientRecord client;
    Figures figures{};  // written under doneMutex_
  };

  Slot& slot(long i) { return slots_[static_cast<std::size_t>(i % window_)]; }

  void pause(Handover point) const {
    if (tuning_.pause != nullptr) tuning_.pause(point);
  }

  // Puts the walk's client at `position` into its slot (filled by the caller).
  void walked(Slot& s, long position, long record) {
    s.record = record;
    s.position.store(position, std::memory_order_relaxed);
    s.state.store(kPending, std::memory_order_release);
    pause(Handover::Walked);
  }

  // Waits until a worker delivers the figures of `s`: kDone or kFailed; kFailed also
  // when the report's thread gives up on the worker; kClaimed when the user escaped.
  int waitForSlot(Slot& s) {
    pause(Handover::SlotWait);
    std::unique_lock lock(doneMutex_);
    long deliveries = deliveries_;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
      const int state = s.state.load(std::memory_order_acquire);
      if (state != kClaimed && state != kWorking) return state;
      const auto now = std::chrono::steady_clock::now();
      if (deliveries != deliveries_) {
        deliveries = deliveries_;
        since = now;
      } else if (state == kWorking && now - since >= tuning_.stall) {
        // No worker delivered anything for that long: this one may never.
        s.state.store(kFailed, std::memory_order_relaxed);
        lock.unlock();
        pause(Handover::GivenUp);
        return kFailed;
      }
      waiting_ = &s;
      delivered_.wait_for(lock, kReportWaitPoll);
      waiting_ = nullptr;
      if (s.state.load(std::memory_order_acquire) > kWorking) continue;
      lock.unlock();
      const bool escaped = escaped_ && escaped_();
      lock.lock();
      if (escaped) {
        escapedSeen_ = true;
        return kClaimed;
      }
    }
  }

  // Slots the report's thread asks the processor for ahead of taking them: the walker
  // and the workers wrote them on other processors, and waiting for each of their
  // cache lines in turn is most of what taking a client costs.
  static constexpr long kPrefetchAhead = 6;
  void prefetchSlot(long i) const {
    if (i >= filled_) return;  // the walker may still be writing it
    const Slot& s = slots_[static_cast<std::size_t>(i % window_)];
    __builtin_prefetch(&s.state);
    __builtin_prefetch(&s.figures);
    const auto& bytes = s.client.bytes();
    for (std::size_t at = 0; at < bytes.size(); at += 64) __builtin_prefetch(bytes.data() + at);
  }

  // Waits until the walker has walked further, ended, or failed; false when the user
  // escaped. After a failure the report's thread walks on itself from the same place,
  // through its own files, so the error (if it is one again) shows as without the
  // walker.
  bool waitForWalker() {
    pause(Handover::WalkerWait);
    long failedAt = -1;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (taken_ < published_ || walkEnded_ || walkFailedAt_ >= 0) break;
        walked_.wait_for(lock, kReportWaitPoll);
        if (taken_ < published_ || walkEnded_ || walkFailedAt_ >= 0) break;
        lock.unlock();
        const bool escaped = escaped_ && escaped_();
        lock.lock();
        if (escaped) {
          escapedSeen_ = true;
          return false;
        }
      }
      filled_ = published_;
      failedAt = walkFailedAt_;
      if (taken_ < filled_ || failedAt < 0) {
        if (taken_ == filled_) ended_ = true;  // the walk ended
        return true;
      }
    }
    walking_ = false;
    ClientRecord skipped;
    for (long i = 0; i < failedAt; ++i)
      if (!feed_.next(skipped)) break;  // what the walker gave already
    filled_ = taken_;
    fill();
    return true;
  }

  // The walker thread: the client chain through its own files into the window.
  void walk() {
    nameWorkerThread();
    long n = 0;
    auto publish = [&](bool ended, bool failed) {
      {
        std::lock_guard lock(mutex_);
        published_ = n;
        if (ended) walkEnded_ = true;
        if (failed) walkFailedAt_ = n;
      }
      pause(Handover::Published);
      ready_.notify_all();
      walked_.notify_one();
    };
    std::optional<FileSet> files;
    std::optional<typename Order::Walk> feed;
    try {
      files.emplace(dataPath_, nullptr);
      order_.open(*files);
      order_.start(feed, *files);
    } catch (...) {
      publish(false, true);
      return;
    }
    for (;;) {
      if (n % tuning_.publish == 0) {
        publish(false, false);
        pause(Handover::RoomWait);
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stop_ || n - takenShared_ <= window_ - tuning_.publish; });
        if (stop_) return;
      }
      Slot& s = slot(n);
      std::optional<long> record;
      try {
        record = feed->next(s.client);
      } catch (...) {
        publish(false, true);
        return;
      }
      if (!record) {
        publish(true, false);
        return;
      }
      walked(s, n, *record);
      ++n;
    }
  }

  // Walks the client chain on until the window is full or the walk ends.
  void fill() {
    if (ended_) return;
    const long first = filled_;
    while (filled_ - taken_ < window_) {
      Slot& s = slot(filled_);
      std::optional<long> record;
      try {
        record = feed_.next(s.client);
      } catch (...) {
        walkError_ = std::current_exception();
      }
      if (!record) {
        ended_ = true;
        break;
      }
      walked(s, filled_, *record);
      ++filled_;
    }
    if (filled_ == first) return;
    {
      std::lock_guard lock(mutex_);
      published_ = filled_;
    }
    pause(Handover::Published);
    ready_.notify_all();
  }

  void work() {
    nameWorkerThread();
    std::optional<FileSet> files;
    try {
      files.emplace(dataPath_, nullptr);
      for (FileId id : files_) {
        files->open(id, Access::ReadOnly);
        files->file(id).limitCache(kWorkerCacheBlocks);
      }
    } catch (...) {
      return;  // the report's thread adds everything up itself
    }
    Maker maker = maker_;
    // The worker's copy of each client, so that damage found in it marks only the
    // worker's own file set.
    auto origin = std::make_shared<const RecordOrigin>(
        RecordOrigin{std::string(fileInfo(FileId::Client).name), files->integrity()});
    ClientRecord client;
    CrowdWatch watch(tuning_.leaveWhenCrowded);
    for (;;) {
      if (watch.crowded()) {
        left_.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      long from = 0, to = 0;
      pause(Handover::WorkWait);
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stop_ || claimed_ < published_; });
        if (stop_) return;
        from = claimed_;
        to = std::min(published_, from + tuning_.run);
        claimed_ = to;
      }
      for (long i = from; i < to && !stopping_.load(std::memory_order_relaxed); ++i) {
        Slot& s = slot(i);
        int state = kPending;
        // The report's thread may have taken this one, and even reused its slot for a
        // later client: whatever the slot holds when claimed is added up.
        if (!s.state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel)) continue;
        pause(Handover::Claimed);
        const long position = s.position.load(std::memory_order_relaxed);
        client.bytes() = s.client.bytes();
        client.setOrigin(origin, s.record);
        s.state.store(kWorking, std::memory_order_release);
        pause(Handover::Working);
        int result = kDone;
        Figures figures{};
        try {
          figures = maker(*files, client);
        } catch (...) {
          result = kFailed;
        }
        deliver(s, position, result, figures);
      }
    }
  }

  // The figures of the client at `position`, unless the report's thread gave up on
  // them (its slot may hold a later client by now).
  void deliver(Slot& s, long position, int result, const Figures& figures) {
    bool wake = false;
    {
      std::lock_guard lock(doneMutex_);
      if (s.state.load(std::memory_order_acquire) == kWorking &&
          s.position.load(std::memory_order_relaxed) == position) {
        if (result == kDone) s.figures = figures;
        s.state.store(result, std::memory_order_release);
        ++deliveries_;
        wake = waiting_ == &s;
      }
    }
    pause(Handover::Delivered);
    if (wake) delivered_.notify_one();
  }

  const long window_;
  const long refill_;
  const AheadTuning tuning_;
  typename Order::Walk& feed_;
  const std::string dataPath_;
  const std::vector<FileId> files_;
  const Maker maker_;
  const Order order_;
  const std::shared_ptr<const RecordOrigin> origin_;
  const std::function<bool()> escaped_;
  std::unique_ptr<Slot[]> slots_;
  bool walking_ = true;  // the walker fills the window; false once the report's thread does
  int workers_ = 0;      // worker threads started

  // The report's thread only.
  long filled_ = 0;  // clients walked into the window
  long taken_ = 0;   // clients given out
  bool ended_ = false;
  bool escapedSeen_ = false;
  std::exception_ptr walkError_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable walked_;     // the report's thread waits for the walker
  std::condition_variable room_;       // the walker waits for room in the window
  long published_ = 0;                 // clients the workers may claim (under mutex_)
  long takenShared_ = 0;               // clients the report took, as the walker knows it (mutex_)
  bool walkEnded_ = false;             // (mutex_)
  long walkFailedAt_ = -1;             // clients walked before the walker failed (mutex_)
  long claimed_ = 0;                   // the next client for a worker (under mutex_)
  bool stop_ = false;                  // (under mutex_)
  std::atomic<bool> stopping_{false};  // stop_, for a worker amid its run
  std::atomic<int> left_{0};           // workers that left, crowded

  // Figures delivered by the workers.
  std::mutex doneMutex_;
  std::condition_variable delivered_;  // the report's thread waits for a worker
  const Slot* waiting_ = nullptr;      // the slot it waits for (under doneMutex_)
  long deliveries_ = 0;                // figures delivered so far (under doneMutex_)
  std::vector<std::thread> threads_;
};

}  // namespace korva
