// What the simulator's text targets share: running a parser under the rule
// for its faults, texts composed of a grammar's words, and a directory of
// this process for the files a parser reads.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "fuzz/support/sim_checks.h"
#include "sim/text/usage_error.h"

namespace korvalin::fuzz {

// Runs a parser: a UsageError must carry a plain message; any other
// exception is a finding. Returns whether the parser accepted.
template <typename Parse>
bool accepted(const char *what, Parse parse) {
  try {
    parse();
    return true;
  } catch (const sim::UsageError &error) {
    trace("%s: usage fault: %s", what, error.what());
    expectPlainMessage(error.what());
    return false;
  } catch (const std::exception &error) {
    invariantBroken("an exception other than a usage fault left a parser", std::string(what) + ": " + error.what());
  }
}

// A text made of pieces: words of the grammar at hand, its separators, odd
// bytes (control bytes, a C1 control, bytes that are not UTF-8, a
// right-to-left override, quotes, a zero byte), and raw input bytes, so
// that mutations move between near misses.
std::string composedText(ByteReader &in, const std::vector<std::string_view> &words, std::size_t maxPieces = 12);

// Values of options, for command lines and texts made of them.
extern const std::vector<std::string_view> kArgumentValues;

// A directory of this process (on tmpfs when there is one), removed when
// the process ends; every file a target writes is in it.
const std::string &workDirectory();

// The bytes as the whole content of the file at path.
void writeFile(const std::string &path, std::string_view bytes);

}  // namespace korvalin::fuzz
