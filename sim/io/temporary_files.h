// Temporary files that must not outlive the process. Each is listed while
// it exists; a signal that ends the process (interrupt, termination,
// hang-up, broken pipe, quit, and a crash: abort, segmentation fault, bus
// error, arithmetic fault, illegal instruction, in the module or not)
// removes every listed file first and then takes its usual course, so the
// exit status is the one the signal gives.
#pragma once

#include <string>

namespace korvalin::sim {

// Installs the handlers (once, early in main). Signals the process was
// started with ignored stay ignored. An exceeded file size limit no longer
// kills the process: the write fails (EFBIG) and is reported like any other.
void removeTemporaryFilesOnSignals();

// The cleanup signals are held back while one of these lives, so that a
// file is never created without being listed, nor renamed while still listed.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld &) = delete;
  CleanupSignalsHeld &operator=(const CleanupSignalsHeld &) = delete;

 private:
  bool held_ = false;
};

// Lists the file; returns its ticket. Call with the signals held.
int listTemporaryFile(const std::string &path);
// Takes the file off the list (it was removed or renamed). Call with the signals held.
void unlistTemporaryFile(int ticket);

}  // namespace korvalin::sim
