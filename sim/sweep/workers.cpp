// The runs of a sweep spread over worker processes (see workers.h for why
// processes), delivered in run order.
#include "sim/sweep/workers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>

#include "sim/io/output_file.h"
#endif

namespace korvalin::sim::sweep {

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(250);

volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void onInterrupt(int signal) { interruptSignal = signal; }

using Handler = void (*)(int);
// The handlers the program had before the sweep: a worker goes back to them,
// so that a signal ends it as it ends a single run (removing the temporary
// files it was writing on the way).
Handler previousInt = SIG_DFL;
Handler previousTerm = SIG_DFL;
int interruptScopes = 0;  // the sweep's own thread alone opens and closes scopes

// Calls tick at most every kTickInterval.
class Ticker {
 public:
  explicit Ticker(const TickFunction &tick) : tick_(tick), last_(std::chrono::steady_clock::now()) {}
  void maybe(std::uint64_t delivered) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kTickInterval) return;
    last_ = now;
    tick_(delivered);
  }

 private:
  const TickFunction &tick_;
  std::chrono::steady_clock::time_point last_;
};

#ifdef _WIN32
void runHere(const RunRange &runs, const RunFunction &run, const DeliverFunction &deliver, const TickFunction &tick) {
  Ticker ticker(tick);
  for (std::uint64_t r = runs.first; r < runs.end; ++r) {
    if (interruptSignal != 0) throw Interrupted{};
    if (!deliver(run(r))) return;
    ticker.maybe(r + 1 - runs.first);
  }
  if (interruptSignal != 0) throw Interrupted{};
}
#endif

#ifndef _WIN32

// One outcome on the pipe: this header, then textBytes of text.
struct MessageHeader {
  std::uint64_t run;
  std::int32_t status;
  std::uint32_t textBytes;
  RunFacts facts;
};
static_assert(std::is_trivially_copyable_v<MessageHeader>, "the header crosses a pipe as bytes");

// Most runs handed out ahead of the first one not yet delivered: a worker
// that stops (SIGSTOP, a module that never returns) holds back delivery,
// and what the others finish meanwhile waits in this process; the window
// bounds it.
constexpr std::uint64_t kMinWindowRuns = 4096;

// No run in progress, in a worker's slot.
constexpr std::uint64_t kIdle = ~std::uint64_t{0};

// The workers' shared state, in memory mapped into every one of them, with
// one slot per worker after it.
struct SharedState {
  std::atomic<std::uint64_t> next;       // the first run not yet handed out
  std::atomic<std::uint64_t> delivered;  // the first run not yet delivered
  std::atomic<bool> stop;                // no more runs are wanted
};
// The run a worker is computing, kIdle between runs.
using RunSlot = std::atomic<std::uint64_t>;
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "atomics shared between processes must be lock-free");

std::size_t sharedBytes(unsigned jobs) { return sizeof(SharedState) + sizeof(RunSlot) * jobs; }

RunSlot *slotsOf(SharedState *shared) {
  return reinterpret_cast<RunSlot *>(reinterpret_cast<unsigned char *>(shared) + sizeof(SharedState));
}

void pause(long nanoseconds) {
  const timespec wait{0, nanoseconds};
  ::nanosleep(&wait, nullptr);
}

void appendMessage(std::string &buffer, const RunOutcome &outcome) {
  const MessageHeader header{outcome.run, outcome.status, static_cast<std::uint32_t>(outcome.text.size()),
                             outcome.facts};
  buffer.append(reinterpret_cast<const char *>(&header), sizeof header);
  buffer.append(outcome.text);
}

bool writeAll(int fd, const std::string &data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// A worker ends with the sweep: the system sends it SIGTERM when its parent
// ends (Linux), which removes its temporary files as it would end a single
// run, and it publishes no file once the parent is gone.
void endWithParent(pid_t parent) {
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  // The parent may have ended before the request was made.
  if (::getppid() != parent) ::_exit(5);
  publishOnlyWhileParentIs(parent);
}

// A worker's life: chunks of runs until none are left, each chunk's
// outcomes in one write; never more than window runs ahead of delivery.
// Ends the process.
[[noreturn]] void workerMain(int fd, SharedState &shared, RunSlot &slot, const RunRange &runs, std::uint64_t chunk,
                             std::uint64_t window, pid_t parent, const RunFunction &run) {
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  endWithParent(parent);
  std::string buffer;
  try {
    while (!shared.stop.load()) {
      const std::uint64_t first = shared.next.fetch_add(chunk);
      if (first >= runs.end) break;
      while (first >= shared.delivered.load() + window && !shared.stop.load()) {
        if (::getppid() != parent) ::_exit(5);
        pause(1000000);
      }
      const std::uint64_t end = std::min(first + chunk, runs.end);
      for (std::uint64_t r = first; r < end && !shared.stop.load(); ++r) {
        slot.store(r);
        appendMessage(buffer, run(r));
      }
      slot.store(kIdle);
      if (!writeAll(fd, buffer)) ::_exit(3);
      buffer.clear();
    }
  } catch (...) {
    ::_exit(4);
  }
  ::close(fd);
  ::_exit(0);
}

class WorkerPool {
 public:
  WorkerPool(const RunRange &runs, unsigned jobs, const RunFunction &run) : jobs_(jobs) {
    void *memory = ::mmap(nullptr, sharedBytes(jobs), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error(std::string("cannot map shared memory: ") + std::strerror(errno));
    shared_ = new (memory) SharedState{{runs.first}, {runs.first}, {false}};
    for (unsigned j = 0; j < jobs; ++j) new (&slotsOf(shared_)[j]) RunSlot{kIdle};
    // Small chunks keep the workers evenly loaded to the end; large enough
    // that the shared counter and the pipe are touched rarely.
    const std::uint64_t chunk = std::clamp<std::uint64_t>(runs.size() / (std::uint64_t{jobs} * 32), 1, 64);
    const std::uint64_t window = std::max(kMinWindowRuns, 8 * chunk * jobs);
    const pid_t parent = ::getpid();
    std::fflush(nullptr);  // nothing buffered here is written twice by a child
    try {
      for (unsigned j = 0; j < jobs; ++j) {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        const pid_t pid = ::fork();
        if (pid < 0) {
          const int code = errno;
          ::close(ends[0]);
          ::close(ends[1]);
          throw std::runtime_error(std::string("cannot start a worker process: ") + std::strerror(code));
        }
        if (pid == 0) {
          ::close(ends[0]);
          for (const Worker &other : workers_) ::close(other.fd);
          workerMain(ends[1], *shared_, slotsOf(shared_)[j], runs, chunk, window, parent, run);
        }
        ::close(ends[1]);
        workers_.push_back(Worker{pid, ends[0], {}, j});
      }
    } catch (...) {
      // The workers already started end here, not with the program.
      release();
      throw;
    }
  }

  ~WorkerPool() { release(); }
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  // Asks every worker to take no more runs, and ends those still running.
  void stop() {
    shared_->stop.store(true);
    for (Worker &worker : workers_) {
      if (worker.pid > 0 && worker.fd >= 0) ::kill(worker.pid, SIGTERM);
    }
  }

  // Waits for every worker; returns the description of the first that did
  // not end well, or an empty text.
  std::string reap() {
    std::string fault;
    for (Worker &worker : workers_) {
      const std::string text = reapOne(worker);
      if (fault.empty()) fault = text;
    }
    return fault;
  }

  // The first run not yet delivered, for the workers' window.
  void delivered(std::uint64_t next) { shared_->delivered.store(next); }

  // A worker whose pipe closed while it was computing a run ended without
  // handing it back (a crash, a signal): that run and why, at once.
  std::optional<LostRun> lostRun() {
    for (Worker &worker : workers_) {
      if (worker.fd >= 0 || worker.pid <= 0) continue;
      const std::uint64_t run = slotsOf(shared_)[worker.slot].load();
      const std::string fault = reapOne(worker);
      if (!fault.empty() && run != kIdle) return LostRun{run, fault};
      if (!fault.empty()) return LostRun{kIdle, fault};
    }
    return std::nullopt;
  }

  // Reads whatever the workers have written, waiting up to timeout; every
  // complete outcome goes to `take`. False when every pipe is closed.
  template <typename Take>
  bool collect(std::chrono::milliseconds timeout, Take take) {
    std::vector<pollfd> polled;
    std::vector<Worker *> owners;
    for (Worker &worker : workers_) {
      if (worker.fd < 0) continue;
      polled.push_back(pollfd{worker.fd, POLLIN, 0});
      owners.push_back(&worker);
    }
    if (polled.empty()) return false;
    const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(timeout.count()));
    if (ready < 0) {
      if (errno == EINTR) return true;
      throw std::runtime_error(std::string("cannot wait for the workers: ") + std::strerror(errno));
    }
    char block[1 << 16];
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      Worker &worker = *owners[i];
      const ssize_t got = ::read(worker.fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(worker.fd);
        worker.fd = -1;
        worker.pending.clear();
        continue;
      }
      worker.pending.append(block, static_cast<std::size_t>(got));
      std::size_t used = 0;
      while (worker.pending.size() - used >= sizeof(MessageHeader)) {
        MessageHeader header;
        std::memcpy(&header, worker.pending.data() + used, sizeof header);
        if (worker.pending.size() - used - sizeof header < header.textBytes) break;
        RunOutcome outcome{header.run, header.status,
                           worker.pending.substr(used + sizeof header, header.textBytes), header.facts};
        used += sizeof header + header.textBytes;
        take(std::move(outcome));
      }
      worker.pending.erase(0, used);
    }
    return true;
  }

 private:
  struct Worker {
    pid_t pid;
    int fd;
    std::string pending;  // bytes of an outcome not yet complete
    unsigned slot;        // its RunSlot in the shared memory
  };

  // Waits for the worker (closing its pipe first); what went wrong, or empty.
  static std::string reapOne(Worker &worker) {
    if (worker.fd >= 0) ::close(worker.fd);
    worker.fd = -1;
    if (worker.pid <= 0) return "";
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker.pid = -1;
    if (WIFSIGNALED(status)) {
      return std::string("its worker process was killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
             strsignal(WTERMSIG(status)) + ")";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      return "its worker process failed with status " + std::to_string(WEXITSTATUS(status));
    }
    return "";
  }

  void release() {
    if (shared_ == nullptr) return;
    stop();
    reap();
    shared_->~SharedState();
    ::munmap(shared_, sharedBytes(jobs_));
    shared_ = nullptr;
  }

  unsigned jobs_;
  SharedState *shared_ = nullptr;
  std::vector<Worker> workers_;
};

void runOnWorkers(const RunRange &runs, unsigned jobs, const RunFunction &run, const DeliverFunction &deliver,
                  const TickFunction &tick) {
  WorkerPool pool(runs, jobs, run);
  Ticker ticker(tick);
  std::map<std::uint64_t, RunOutcome> waiting;  // finished ahead of their turn
  std::uint64_t next = runs.first;
  bool stopped = false;
  const auto take = [&](RunOutcome &&outcome) {
    if (!stopped) waiting.emplace(outcome.run, std::move(outcome));
  };
  while (pool.collect(kTickInterval, take)) {
    if (interruptSignal != 0) break;
    while (!stopped && !waiting.empty() && waiting.begin()->first == next) {
      RunOutcome outcome = std::move(waiting.begin()->second);
      waiting.erase(waiting.begin());
      ++next;
      if (!deliver(std::move(outcome))) {
        stopped = true;
        waiting.clear();
        pool.stop();
      }
    }
    pool.delivered(next);
    if (!stopped) {
      if (std::optional<LostRun> lost = pool.lostRun()) {
        pool.stop();
        pool.reap();
        if (lost->run == kIdle) lost->run = next;
        throw std::move(*lost);
      }
    }
    ticker.maybe(next - runs.first);
  }
  if (interruptSignal != 0) {
    pool.stop();
    pool.reap();
    throw Interrupted{};
  }
  const std::string fault = pool.reap();
  if (!stopped && next != runs.end) {
    throw LostRun{next, fault.empty() ? std::string("its worker process ended early") : fault};
  }
}

#endif

}  // namespace

// Scopes nest: only the outermost installs the handlers and clears the flag,
// so a signal caught while the outputs were being opened is still seen here.
InterruptScope::InterruptScope() {
  if (interruptScopes++ != 0) return;
  interruptSignal = 0;
  previousInt = std::signal(SIGINT, onInterrupt);
  previousTerm = std::signal(SIGTERM, onInterrupt);
}

InterruptScope::~InterruptScope() {
  if (--interruptScopes != 0) return;
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
}

void runInWorkers(const RunRange &runs, unsigned jobs, const RunFunction &run, const DeliverFunction &deliver,
                  const TickFunction &tick) {
  const InterruptScope scope;
  if (interruptSignal != 0) throw Interrupted{};
  const unsigned workers = static_cast<unsigned>(std::min<std::uint64_t>(jobs, runs.size()));
#ifdef _WIN32
  (void)workers;
  runHere(runs, run, deliver, tick);
#else
  // Even one job runs in a worker: this process then stays free to answer
  // a signal at once, whatever the run does, and a run that crashes takes
  // only its worker down.
  if (workers == 0) return;
  runOnWorkers(runs, workers, run, deliver, tick);
#endif
}

}  // namespace korvalin::sim::sweep
