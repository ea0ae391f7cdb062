// Ctrl-C (SIGINT) and SIGTERM during a single run that has a report or a
// summary to give: the first signal stops the run between two steps, so
// that its report and summary can say so; a second one, while the run is
// still finishing or is stuck (in the module, or waiting for input), ends
// the process at once, as the signal does without a watch.
#pragma once

#include <csignal>
#include <string>

namespace korvalin::sim {

class InterruptWatch {
 public:
  InterruptWatch();   // installs the handlers
  ~InterruptWatch();  // puts the ones before back
  InterruptWatch(const InterruptWatch &) = delete;
  InterruptWatch &operator=(const InterruptWatch &) = delete;

  // The signal caught, 0 while none was; the run loop reads it at every step.
  const volatile std::sig_atomic_t *caught() const;
  // Puts the handlers before back and raises the signal caught, so that the
  // process ends as that signal ends it (its temporary files removed).
  void raiseCaught();
};

// The exit status a shell gives for a process the signal ended: 128 + signal.
int interruptedExitStatus(int signal);
// "SIGINT (signal 2)".
std::string interruptName(int signal);

}  // namespace korvalin::sim
