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
// Memory: the window (kWindow clients) and a small read cache per worker and file.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <exception>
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

namespace korva {

// Threads that add up figures ahead: KORVA_REPORT_THREADS when set (0 to 8; 0 none),
// otherwise the processors left idle besides the calling thread (report/processors.h),
// at most 7.
int aheadWorkerCount();
// Names the calling thread "figures" (as ps and perf show it).
void nameWorkerThread();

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

  static constexpr long kWindow = 4096;  // clients walked ahead at most
  static constexpr long kRefill = kWindow / 2;
  // Neighbouring clients a worker takes at once: their entries mostly lie in the same
  // blocks, which its own cache then reads once.
  static constexpr long kRun = 512;

  // Starts a walker thread on the clients in `order`, through its own files, and
  // `workers` threads on the clients it walks. `feed` is the report's own walk of the
  // same order, at its start: the report's thread walks on with it
  // where the walker stops short. The clients the walker gives get `origin` (the
  // report's client file) when the report takes them.
  FiguresAhead(typename Order::Walk& feed, std::string dataPath, std::span<const FileId> files,
               Maker maker, int workers, Order order, std::shared_ptr<const RecordOrigin> origin)
      : feed_(feed),
        dataPath_(std::move(dataPath)),
        files_(files.begin(), files.end()),
        maker_(std::move(maker)),
        order_(std::move(order)),
        origin_(std::move(origin)),
        slots_(std::make_unique<Slot[]>(kWindow)) {
    // The walker reads clients into these buffers from then on; given here, before
    // the other threads start, they cost no heap growth while those threads run.
    for (long i = 0; i < kWindow; ++i)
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
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~FiguresAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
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
  // worker added them up; nothing at the end of the walk. An error of the client walk
  // is thrown when the report reaches the place it happened.
  std::optional<Entry> next(ClientRecord& client, Figures& figures) {
    if (walking_ && taken_ == filled_) waitForWalker();
    if (!walking_ && filled_ - taken_ < kRefill) fill();
    if (taken_ == filled_) {
      if (walkError_) std::rethrow_exception(std::exchange(walkError_, nullptr));
      return std::nullopt;
    }
    prefetchSlot(taken_ + kPrefetchAhead);
    Slot& s = slot(taken_++);
    int state = kPending;
    const bool mine = s.state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel);
    if (!mine) {
      while ((state = s.state.load(std::memory_order_acquire)) == kClaimed)
        s.state.wait(kClaimed, std::memory_order_acquire);
    }
    std::swap(client, s.client);
    const bool added = !mine && state == kDone;
    if (added) figures = s.figures;
    const long record = s.record;
    s.state.store(kTaken, std::memory_order_release);
    if (walking_) {
      client.setOrigin(origin_, record);
      if (taken_ % kPublish == 0) {
        {
          std::lock_guard lock(mutex_);
          takenShared_ = taken_;
        }
        room_.notify_one();
      }
    }
    return Entry{record, added};
  }

 private:
  // kPending: walked, figures to add up; kClaimed: a thread adds them up (or the report
  // takes it); kDone / kFailed: added up, or a worker could not; kTaken: given out.
  enum : int { kTaken, kPending, kClaimed, kDone, kFailed };

  struct Slot {
    std::atomic<int> state{kTaken};
    long record = 0;
    ClientRecord client;
    Figures figures{};
  };

  Slot& slot(long i) { return slots_[static_cast<std::size_t>(i % kWindow)]; }

  static constexpr long kPublish = 64;  // clients the walker walks between publishing

  // Slots the report's thread asks the processor for ahead of taking them: the walker
  // and the workers wrote them on other processors, and waiting for each of their
  // cache lines in turn is most of what taking a client costs.
  static constexpr long kPrefetchAhead = 6;
  void prefetchSlot(long i) const {
    if (i >= filled_) return;  // the walker may still be writing it
    const Slot& s = slots_[static_cast<std::size_t>(i % kWindow)];
    __builtin_prefetch(&s.state);
    __builtin_prefetch(&s.figures);
    const auto& bytes = s.client.bytes();
    for (std::size_t at = 0; at < bytes.size(); at += 64) __builtin_prefetch(bytes.data() + at);
  }

  // Waits until the walker has walked further, ended, or failed. After a failure the
  // report's thread walks on itself from the same place, through its own files, so
  // the error (if it is one again) shows as without the walker.
  void waitForWalker() {
    long failedAt = -1;
    {
      std::unique_lock lock(mutex_);
      walked_.wait(lock, [&] { return taken_ < published_ || walkEnded_ || walkFailedAt_ >= 0; });
      filled_ = published_;
      failedAt = walkFailedAt_;
      if (taken_ < filled_ || failedAt < 0) {
        if (taken_ == filled_) ended_ = true;  // the walk ended
        return;
      }
    }
    walking_ = false;
    ClientRecord skipped;
    for (long i = 0; i < failedAt; ++i)
      if (!feed_.next(skipped)) break;  // what the walker gave already
    filled_ = taken_;
    fill();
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
      if (n % kPublish == 0) {
        publish(false, false);
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stop_ || n - takenShared_ <= kWindow - kPublish; });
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
      s.record = *record;
      s.state.store(kPending, std::memory_order_release);
      ++n;
    }
  }

  // Walks the client chain on until the window is full or the walk ends.
  void fill() {
    if (ended_) return;
    const long first = filled_;
    while (filled_ - taken_ < kWindow) {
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
      s.record = *record;
      s.state.store(kPending, std::memory_order_release);
      ++filled_;
    }
    if (filled_ == first) return;
    {
      std::lock_guard lock(mutex_);
      published_ = filled_;
    }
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
    for (;;) {
      long from = 0, to = 0;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stop_ || claimed_ < published_; });
        if (stop_) return;
        from = claimed_;
        to = std::min(published_, from + kRun);
        claimed_ = to;
      }
      for (long i = from; i < to; ++i) {
        Slot& s = slot(i);
        int state = kPending;
        // The report's thread may have taken this one, and even reused its slot for a
        // later client: whatever the slot holds when claimed is added up.
        if (!s.state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel)) continue;
        client.bytes() = s.client.bytes();
        client.setOrigin(origin, s.record);
        int result = kDone;
        try {
          s.figures = maker(*files, client);
        } catch (...) {
          result = kFailed;
        }
        s.state.store(result, std::memory_order_release);
        s.state.notify_one();
      }
    }
  }

  typename Order::Walk& feed_;
  const std::string dataPath_;
  const std::vector<FileId> files_;
  const Maker maker_;
  const Order order_;
  const std::shared_ptr<const RecordOrigin> origin_;
  std::unique_ptr<Slot[]> slots_;
  bool walking_ = true;  // the walker fills the window; false once the report's thread does

  // The report's thread only.
  long filled_ = 0;  // clients walked into the window
  long taken_ = 0;   // clients given out
  bool ended_ = false;
  std::exception_ptr walkError_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable walked_;  // the report's thread waits for the walker
  std::condition_variable room_;    // the walker waits for room in the window
  long published_ = 0;              // clients the workers may claim (under mutex_)
  long takenShared_ = 0;            // clients the report took, as the walker knows it (mutex_)
  bool walkEnded_ = false;          // (mutex_)
  long walkFailedAt_ = -1;          // clients walked before the walker failed (mutex_)
  long claimed_ = 0;                // the next client for a worker (under mutex_)
  bool stop_ = false;               // (under mutex_)
  std::vector<std::thread> threads_;
};

}  // namespace korva
