// The one lock around the loaded module. The module keeps its warning
// buffers in storage shared by every block of one loaded copy, and the
// engine's warning channel is one per process, so no two threads may be
// inside the engine at once. Every entry into the engine holds this lock.
//
// Deadlock-free with the GIL: a thread that must wait for the lock lets go
// of the GIL first, so a thread that holds the lock and lets go of the GIL
// for a long run can always take the GIL back. Recursive: Python code run
// under the lock (a conversion, the garbage collector releasing a Block)
// may enter it again on the same thread.
#pragma once

#include <mutex>

#include <pybind11/pybind11.h>

namespace korvalin::python {

std::recursive_mutex &moduleMutex();

// Holds the lock for its scope; the GIL is held before and after.
class ModuleLock {
 public:
  ModuleLock() : lock_(moduleMutex(), std::try_to_lock) {
    if (!lock_.owns_lock()) [[unlikely]] {
      pybind11::gil_scoped_release released;
      lock_.lock();
    }
  }
  ModuleLock(const ModuleLock &) = delete;
  ModuleLock &operator=(const ModuleLock &) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace korvalin::python
