// Fuzz target journal: the journal of a sweep that can resume
// (sim/sweep/journal.h), on files of this process: what a sweep's options
// make its identity, journals written row by row and read back after being
// torn anywhere, resumed with other options, and journals of the input's
// bytes.
//
// A journal read back holds exactly the rows written to it, but a torn last
// one; a journal torn inside its header begins anew; one written for other
// options is refused naming the difference; whatever a resume accepts reads
// back the same again, and with a row appended, with that row after it.
// Every fault is a usage fault with a plain message.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "fuzz/support/sim_checks.h"
#include "fuzz/support/text_pieces.h"
#include "sim/sweep/journal.h"
#include "sim/sweep/run_outcome.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::fuzz {
namespace {

namespace sweep = sim::sweep;

std::string path;

const std::vector<std::string_view> kArguments = {
    "--kp", "0.5", "0.1:0.5:0.1", "--ki", "1,2", "--plant", "first-order:gain=1,tau=10", "--width", "2",
    "--steps", "100", "--disturbance", "step:1@10", "--jobs", "4", "--jobs=2", "--output", "out.csv",
    "--output=t.csv", "--plot", "p.svg", "--rank-by", "iae", "--top", "3", "--yes", "--max-runs", "10",
    "--runs-dir", "runs", "--journal", "j.txt", "--journal=j.txt", "--resume", "--shard", "1/2", "--kp=1", "-",
    "--", "a\\b", "tab\there", "line\nbreak", "cr\r", "\x1b[31m", "option rows", "rows"};

std::vector<std::string> argumentsOf(ByteReader &in) {
  std::vector<std::string> args{"sweep"};
  for (std::size_t n = in.pick(12); n > 0; --n) {
    std::string arg = in.pick(8) == 0 ? composedText(in, kArguments, 3) : std::string(kArguments[in.pick(kArguments.size())]);
    arg.resize(std::min(arg.size(), arg.find('\0')));  // an argument ends at a zero byte, as in argv
    args.push_back(arg);
  }
  return args;
}

std::vector<std::string> identityOf(const std::vector<std::string> &args) {
  std::vector<const char *> argv;
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  return sweep::journalIdentity(static_cast<int>(argv.size()), argv.data());
}

bool isUnrelated(const std::string &item) {
  for (const char *name : {"--journal", "--resume", "--jobs", "--output", "--plot", "--rank-by", "--top", "--yes",
                           "--max-runs", "--runs-dir"}) {
    const std::size_t length = std::strlen(name);
    // An item "--plot 0.5" may be the one argument "--plot 0.5", which is
    // no option: only the option alone or with "=" is certainly one.
    if (item.compare(0, length, name) == 0 && (item.size() == length || item[length] == '=')) {
      return true;
    }
  }
  return false;
}

// The identity is sorted, leaves out where the results go and how fast
// they are made, and does not change when such an option is put before an
// option or at the end.
void checkIdentity(ByteReader &in, std::vector<std::string> args, const std::vector<std::string> &identity) {
  for (const std::string &arg : args) trace("  argument %s", sim::quotedInput(arg).c_str());
  for (std::size_t k = 1; k < identity.size(); ++k) {
    if (identity[k - 1] > identity[k]) invariantBroken("a journal identity out of order", identity[k]);
  }
  for (const std::string &item : identity) {
    if (isUnrelated(item)) invariantBroken("a journal identity holding an option of where or how fast", item);
  }
  // Not after such an option that waits for its value: that command line
  // is refused anyway.
  const auto waitsForValue = [](const std::string &arg) {
    for (const char *name : {"--journal", "--jobs", "--output", "--plot", "--rank-by", "--top", "--max-runs", "--runs-dir"}) {
      if (arg == name) return true;
    }
    return false;
  };
  std::vector<std::size_t> places;
  for (std::size_t k = 1; k <= args.size(); ++k) {
    if ((k == args.size() || args[k].rfind("--", 0) == 0) && !waitsForValue(args[k - 1])) places.push_back(k);
  }
  if (places.empty()) return;
  static constexpr std::string_view kInserted[][2] = {{"--jobs", "3"}, {"--output", "--kp"}, {"--yes", ""},
                                                       {"--top=2", ""}, {"--runs-dir", "x y"}};
  const auto &inserted = kInserted[in.pick(std::size(kInserted))];
  const auto at = static_cast<std::ptrdiff_t>(places[in.pick(places.size())]);
  if (inserted[1].empty()) {
    args.insert(args.begin() + at, std::string(inserted[0]));
  } else {
    args.insert(args.begin() + at, {std::string(inserted[0]), std::string(inserted[1])});
  }
  trace("  with '%s' '%s' put in before argument %td", inserted[0].data(), inserted[1].data(), at);
  if (identityOf(args) != identity) invariantBroken("an option of where or how fast changed a journal identity", std::string(inserted[0]));
}

sweep::RunOutcome outcomeOf(ByteReader &in, std::uint64_t run) {
  sweep::RunOutcome outcome;
  outcome.run = run;
  for (double &metric : outcome.facts.metrics) {
    metric = in.interestingDouble();
    if (!std::isfinite(metric)) metric = sweep::kNoValue;  // a metric is a finite value or none
  }
  outcome.facts.wrapped = in.flag() ? 1 : 0;
  outcome.facts.fractionLength = in.flag() ? 24 : in.i32();
  outcome.facts.elementSteps = in.flag() ? 200 : static_cast<std::int64_t>(in.u64());
  // A row of the table: one line of any bytes.
  std::string text = composedText(in, {"0.5", ",", "1", "\t", "{\"kp\": 0.5}", "\r", " ", "-", "\\"}, 8);
  for (char &c : text) {
    if (c == '\n') c = ' ';
  }
  outcome.text = text + "\n";
  return outcome;
}

bool sameRows(const std::vector<sweep::RunOutcome> &a, const std::vector<sweep::RunOutcome> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const sweep::RunFacts &x = a[k].facts;
    const sweep::RunFacts &y = b[k].facts;
    if (a[k].run != b[k].run || a[k].text != b[k].text || x.wrapped != y.wrapped || x.fractionLength != y.fractionLength ||
        x.elementSteps != y.elementSteps) {
      return false;
    }
    for (std::size_t m = 0; m < x.metrics.size(); ++m) {
      const bool bothNone = std::isnan(x.metrics[m]) && std::isnan(y.metrics[m]);
      if (!bothNone && std::memcmp(&x.metrics[m], &y.metrics[m], sizeof(double)) != 0) return false;
    }
  }
  return true;
}

std::string contentOf() {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A resume of the file: its rows, or none after checking the fault.
std::optional<std::vector<sweep::RunOutcome>> resumed(const std::vector<std::string> &identity, std::uint64_t firstRun) {
  try {
    const sweep::Journal journal(path, identity, true, firstRun);
    return journal.rows();
  } catch (const sim::UsageError &error) {
    trace("resume fault: %s", error.what());
    expectPlainMessage(error.what());
    const std::string message = error.what();
    if (message.rfind("--journal: ", 0) != 0 && message.rfind("--resume: ", 0) != 0) {
      invariantBroken("a journal fault that does not name its option", message);
    }
    return std::nullopt;
  } catch (const std::exception &error) {
    invariantBroken("an exception other than a usage fault left the journal", error.what());
  }
}

// Whatever a resume accepted reads back the same, and with one more row
// appended, with that row after it.
void checkAccepted(ByteReader &in, const std::vector<std::string> &identity, std::uint64_t firstRun,
                   const std::vector<sweep::RunOutcome> &rows) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].run != firstRun + k) invariantBroken("a resumed journal whose runs do not follow from its first");
  }
  const std::string cut = contentOf();
  std::optional<std::vector<sweep::RunOutcome>> again = resumed(identity, firstRun);
  if (!again || !sameRows(*again, rows) || contentOf() != cut) invariantBroken("a resumed journal reads back otherwise", cut);
  std::vector<sweep::RunOutcome> more = rows;
  more.push_back(outcomeOf(in, firstRun + rows.size()));
  {
    sweep::Journal journal(path, identity, true, firstRun);
    journal.append(more.back());
  }
  again = resumed(identity, firstRun);
  if (!again || !sameRows(*again, more)) invariantBroken("a row appended after a resume does not read back", contentOf());
}

// A journal written row by row, torn anywhere or not, then resumed with the
// same options or others.
void fuzzWritten(ByteReader &in) {
  const std::vector<std::string> args = argumentsOf(in);
  const std::vector<std::string> identity = identityOf(args);
  checkIdentity(in, args, identity);
  // A shard's first run: any below 2^62, the grid's runs far fewer.
  const std::uint64_t firstRun = in.flag() ? 0 : in.u64() >> (2 + in.pick(62));
  std::vector<sweep::RunOutcome> rows;
  std::size_t headerBytes = 0;
  {
    sweep::Journal journal(path, identity, false, firstRun);
    headerBytes = contentOf().size();
    for (std::size_t n = in.pick(5); n > 0; --n) {
      rows.push_back(outcomeOf(in, firstRun + rows.size()));
      journal.append(rows.back());
    }
  }
  const std::string full = contentOf();
  trace("journal of %zu rows:\n%s", rows.size(), full.c_str());
  // Torn: inside the header (the sweep made no run) or inside the last row.
  std::vector<sweep::RunOutcome> expected = rows;
  bool tornHeader = false;
  switch (in.pick(3)) {
    case 0: break;
    case 1:
      std::filesystem::resize_file(path, in.u16() % headerBytes);
      expected.clear();
      tornHeader = true;
      break;
    default:
      if (rows.empty()) break;
      const std::size_t lastStart = full.rfind('\n', full.size() - 2) + 1;
      std::filesystem::resize_file(path, lastStart + in.u16() % (full.size() - lastStart));
      expected.pop_back();
      break;
  }
  const std::vector<std::string> resumeIdentity = in.pick(4) == 0 ? identityOf(argumentsOf(in)) : identity;
  const std::optional<std::vector<sweep::RunOutcome>> back = resumed(resumeIdentity, firstRun);
  if (resumeIdentity == identity) {
    if (!back || !sameRows(*back, expected)) invariantBroken("a journal reads back other rows than were written to it", full);
    checkAccepted(in, resumeIdentity, firstRun, *back);
  } else if (back && !(tornHeader && back->empty())) {
    // Only a header torn before where the two differ begins anew.
    invariantBroken("a journal written for other options was resumed", full);
  }
}

const std::vector<std::string_view> kJournalWords = {
    "korvalin-sim sweep journal 1\n", "korvalin-sim sweep journal 1", "option ", "option --kp 0.5\n", "rows\n",
    "rows", "\n", "\n", "\t", " ", "0", "1", "2", "-1", "24", "200", "-", "0.5", "nan", "inf", "1e400",
    "9223372036854775807", "9223372036854775808", "18446744073709551615",
    "0 0 24 200 - - - - - - - - - - - -\t0.5,1\n", "1 1 24 200 1 2 3 4 5 6 7 8 9 10 11 12\t{}\n", "\\", "\\n", "\r\n", "x"};

// A journal of the input's bytes, resumed.
void fuzzRaw(ByteReader &in) {
  const std::vector<std::string> args = argumentsOf(in);
  const std::vector<std::string> identity = identityOf(args);
  const std::uint64_t firstRun = in.pick(4);
  std::string content = composedText(in, kJournalWords, 40);
  if (in.flag()) {
    // Often a header that fits, so the rows are read.
    std::string header = "korvalin-sim sweep journal 1\n";
    for (const std::string &item : identity) {
      std::string line;
      for (const char c : item) line += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : std::string(1, c);
      header += "option " + line + "\n";
    }
    content = header + "rows\n" + content;
  }
  writeFile(path, content);
  trace("journal:\n%s", content.c_str());
  const std::optional<std::vector<sweep::RunOutcome>> rows = resumed(identity, firstRun);
  if (rows) checkAccepted(in, identity, firstRun, *rows);
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  korvalin::fuzz::path = korvalin::fuzz::workDirectory() + "/journal.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace korvalin::fuzz;
  ByteReader in(data, size);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (in.flag()) {
    fuzzWritten(in);
  } else {
    fuzzRaw(in);
  }
  return 0;
}
