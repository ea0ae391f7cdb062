// The watch for Ctrl-C and SIGTERM during a single run.
#include "sim/run/interrupt_watch.h"

namespace korvalin::sim {

namespace {

using Handler = void (*)(int);

volatile std::sig_atomic_t caughtSignal = 0;
Handler previousInt = SIG_DFL;
Handler previousTerm = SIG_DFL;

// The first signal is noted; a second one goes to the handler before the
// watch (which removes the temporary files and ends the process).
extern "C" void onSignal(int signal) {
  if (caughtSignal == 0) {
    caughtSignal = signal;
    return;
  }
  std::signal(signal, signal == SIGINT ? previousInt : previousTerm);
  std::raise(signal);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  caughtSignal = 0;
  previousInt = std::signal(SIGINT, onSignal);
  previousTerm = std::signal(SIGTERM, onSignal);
  // A signal the process was started with ignored stays ignored.
  if (previousInt == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  if (previousTerm == SIG_IGN) std::signal(SIGTERM, SIG_IGN);
}

InterruptWatch::~InterruptWatch() {
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
}

const volatile std::sig_atomic_t *InterruptWatch::caught() const { return &caughtSignal; }

void InterruptWatch::raiseCaught() {
  const int signal = caughtSignal;
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  if (signal != 0) std::raise(signal);
}

int interruptedExitStatus(int signal) { return 128 + signal; }

std::string interruptName(int signal) {
  return std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + " (signal " + std::to_string(signal) + ")";
}

}  // namespace korvalin::sim
