// Temporary files removed when a signal ends the process.
#include "sim/io/temporary_files.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

namespace korvalin::sim {

namespace {

// The list is read by the signal handler, so it holds plain C strings in
// slots that are only ever changed with the signals held. A freed slot
// is reused; the slot array only grows while the signals are held too.
struct Slots {
  std::vector<char *> paths;
};
Slots *volatile listed = nullptr;

#ifdef _WIN32
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
// A crash, in the module or here: the files go before the process does. A
// sanitizer build leaves the memory faults to the sanitizer, which reports
// them (an abort it raises then still removes the files).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVALIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVALIN_SANITIZED 1
#endif
#endif
#ifdef KORVALIN_SANITIZED
constexpr int kCrashSignals[] = {SIGABRT};
#else
constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif
// The handler of a stack overflow needs a stack of its own.
alignas(16) char crashStack[64 * 1024];
#endif

extern "C" void removeListedThenResignal(int signal) {
  if (Slots *slots = listed) {
    for (char *path : slots->paths) {
#ifdef _WIN32
      if (path != nullptr) std::remove(path);
#else
      if (path != nullptr) ::unlink(path);  // async-signal-safe, unlike remove()
#endif
    }
  }
  // The default action now: the process ends as the signal says.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

#ifndef _WIN32
sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals) sigaddset(&set, signal);
  return set;
}
#endif

}  // namespace

void removeTemporaryFilesOnSignals() {
#ifdef _WIN32
  for (const int signal : kCleanupSignals) {
    if (std::signal(signal, removeListedThenResignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
#else
  const auto install = [](int signal, int flags) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = removeListedThenResignal;
    sigfillset(&action.sa_mask);  // no second handler runs while the files go
    // SA_NODEFER: the signal raised again from the handler is delivered at once.
    action.sa_flags = SA_NODEFER | flags;
    sigaction(signal, &action, nullptr);
  };
  for (const int signal : kCleanupSignals) install(signal, 0);
  stack_t alternate{};
  alternate.ss_sp = crashStack;
  alternate.ss_size = sizeof crashStack;
  const bool ownStack = sigaltstack(&alternate, nullptr) == 0;
  for (const int signal : kCrashSignals) install(signal, ownStack ? SA_ONSTACK : 0);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

CleanupSignalsHeld::CleanupSignalsHeld() {
#ifndef _WIN32
  const sigset_t set = cleanupSignalSet();
  held_ = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
#endif
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
#ifndef _WIN32
  if (!held_) return;
  const sigset_t set = cleanupSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#endif
}

int listTemporaryFile(const std::string &path) {
  if (listed == nullptr) listed = new Slots;
  Slots &slots = *listed;
  char *copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  for (std::size_t i = 0; i < slots.paths.size(); ++i) {
    if (slots.paths[i] == nullptr) {
      slots.paths[i] = copy;
      return static_cast<int>(i);
    }
  }
  slots.paths.push_back(copy);
  return static_cast<int>(slots.paths.size() - 1);
}

void unlistTemporaryFile(int ticket) {
  if (listed == nullptr || ticket < 0) return;
  char *&slot = listed->paths.at(static_cast<std::size_t>(ticket));
  delete[] slot;
  slot = nullptr;
}

}  // namespace korvalin::sim
