// A fault in the user's options or input: the run ends with its message and exit status 2.
#pragma once

#include <stdexcept>

namespace korvalin::sim {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korvalin::sim
