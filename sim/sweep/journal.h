// The journal of a sweep that can resume: a header naming the options that
// decide the table, then one line per finished run, appended and flushed as
// each run is delivered (in run order), so that a sweep killed at any moment
// leaves every finished row and at most one torn line. --resume reads it,
// refuses one written for other options, drops a torn last line (its run is
// made again) and gives the rows back, so that the resumed sweep writes the
// table an uninterrupted one would have written, byte for byte.
//
// The file, as text:
//   korvalin-sim sweep journal 1
//   option <escaped argument> ...       one line per option with its values
//   rows
//   <run> <wrapped> <fraction length> <element steps> <metric>...\t<row>
// Each row line ends with "\n"; a line without it is torn. Arguments are
// escaped as \\, \n, \t and \r; a metric without a value is "-".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/sweep/run_outcome.h"

namespace korvalin::sim::sweep {

// The sweep's arguments that decide its table: every one but those of
// where the results go, how many workers make them and the journal's own,
// each option with its values as one item, sorted.
std::vector<std::string> journalIdentity(int argc, const char *const *argv);

class Journal {
 public:
  // A new journal (the file must not exist) or, with resume, the rows of
  // the one at path, whose runs must be those from firstRun on; a journal
  // that is not there yet, or holds less than its header (a sweep stopped
  // before it made a run), is begun anew. Throws UsageError naming the file
  // and the fault or the first difference.
  Journal(const std::string &path, const std::vector<std::string> &identity, bool resume, std::uint64_t firstRun);
  ~Journal();
  Journal(const Journal &) = delete;
  Journal &operator=(const Journal &) = delete;

  // The rows read back, in run order.
  const std::vector<RunOutcome> &rows() const { return rows_; }
  // Appends a delivered run's line and flushes it to the system.
  void append(const RunOutcome &outcome);

 private:
  std::string path_;
  std::FILE *file_ = nullptr;
  std::vector<RunOutcome> rows_;
};

}  // namespace korvalin::sim::sweep
