// The journal of a sweep: written row by row, read back on --resume.
#include "sim/sweep/journal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

namespace {

// Reduces a sweep's command line to the options its table depends on, and keeps them with the
// finished rows in a text file that a later sweep can go on from. The constructor either writes a
// fresh header from the identity list or checks the header it finds against that list, reads the
// rows back and cuts the file after its last whole line. Only then is the file open at its end,
// where append adds one flushed line per run. rowLine and parseRow are two halves of one format,
// so a change to one needs the matching change in the other.
constexpr const char *kMagic = "korvalin-sim sweep journal 1";

// Options that change where the results go or how fast, not what they are.
struct Unrelated {
  const char *name;
  // True when the value may stand in the next argument, which journalIdentity must then skip too.
  bool takesValue;
};
constexpr Unrelated kUnrelated[] = {{"--journal", true}, {"--resume", false}, {"--jobs", true},
                                    {"--output", true},  {"--plot", true},    {"--rank-by", true},
                                    {"--top", true},     {"--yes", false},    {"--max-runs", true},
                                    {"--runs-dir", true}};

const Unrelated *unrelated(const std::string &argument) {
  for (const Unrelated &u : kUnrelated) {
    const std::string name = u.name;
    // The "=" in the second test keeps longer names apart: "--jobs" and "--jobs=4" match,
    // "--jobsize" does not.
    if (argument == name || argument.rfind(name + "=", 0) == 0) return &u;
  }
  return nullptr;
}

// Keeps each option on one header line. The backslash is escaped as well, so a real newline
// (written \n) and a typed backslash followed by n (written \\n) stay different. Nothing turns the
// text back: the constructor compares both sides in escaped form.
std::string escaped(const std::string &text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string rowLine(const RunOutcome &outcome) {
  std::string line = std::to_string(outcome.run) + " " + std::to_string(outcome.facts.wrapped) + " " +
                     std::to_string(outcome.facts.fractionLength) + " " + std::to_string(outcome.facts.elementSteps);
  for (const double metric : outcome.facts.metrics) line += " " + (std::isnan(metric) ? std::string("-") : shortestText(metric));
  std::string text = outcome.text;
  // The line adds its own newline, so the one ending the table row is dropped here; parseRow puts
  // it back.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return line + "\t" + text + "\n";
}

std::optional<RunOutcome> parseRow(const std::string &line) {
  // The first tab ends the numbers, which hold none themselves, so the table row after it may
  // contain tabs.
  const std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(0, tab));
  std::string run, wrapped, q, steps;
  if (!(fields >> run >> wrapped >> q >> steps)) return std::nullopt;
  const std::optional<std::int64_t> r = parseInt64(run), w = parseInt64(wrapped), e = parseInt64(steps);
  const std::optional<std::int32_t> f = parseInt32(q);
  if (!r || *r < 0 || !w || (*w != 0 && *w != 1) || !e || !f) return std::nullopt;
  RunOutcome outcome;
  outcome.run = static_cast<std::uint64_t>(*r);
  outcome.facts.wrapped = static_cast<std::uint8_t>(*w);
  outcome.facts.fractionLength = *f;
  outcome.facts.elementSteps = *e;
  for (double &metric : outcome.facts.metrics) {
    std::string text;
    if (!(fields >> text)) return std::nullopt;
    // "-" stands for a NaN metric and is tested first, because parseFiniteReal is asked for finite
    // numbers only.
    const std::optional<double> value = text == "-" ? std::optional<double>(kNoValue) : parseFiniteReal(text);
    if (!value) return std::nullopt;
    metric = *value;
  }
  std::string rest;
  // A field left over means the line has more metrics than this program keeps, so the row is
  // refused just as one with too few is.
  if (fields >> rest) return std::nullopt;
  outcome.text = line.substr(tab + 1) + "\n";
  return outcome;
}

// "the journal has X; this sweep has Y" for the first item that differs.
std::string differenceOf(const std::vector<std::string> &journal, const std::vector<std::string> &sweep) {
  for (const std::string &item : journal) {
    // The binary searches need both lists sorted in the same order, which the constructor sees to
    // before it calls this.
    if (!std::binary_search(sweep.begin(), sweep.end(), item)) {
      return "the journal was written with " + quotedInput(item) + ", which this sweep does not give";
    }
  }
  for (const std::string &item : sweep) {
    if (!std::binary_search(journal.begin(), journal.end(), item)) {
      return "this sweep gives " + quotedInput(item) + ", which the journal was not written with";
    }
  }
  return "";
}

}  // namespace

std::vector<std::string> journalIdentity(int argc, const char *const *argv) {
  std::vector<std::string> items;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (const Unrelated *u = unrelated(argument)) {
      // "--top 5" skips the 5 as well; "--top=5" is a single argument, so nothing more is skipped.
      if (u->takesValue && argument.find('=') == std::string::npos) ++i;
      continue;
    }
    std::string item = argument;
    // An option's values are the arguments after it up to the next option.
    while (argument.rfind("--", 0) == 0 && argument.find('=') == std::string::npos && i + 1 < argc &&
           std::string(argv[i + 1]).rfind("--", 0) != 0) {
      // "--x 1 2 --y 3" becomes the items "--x 1 2" and "--y 3". A value with a single dash, such
      // as -1, still belongs to the option before it.
      item += " " + std::string(argv[++i]);
    }
    items.push_back(item);
  }
  // An option given again overrides, as the command line reads it; only
  // --disturbance adds up.
  const auto nameOf = [](const std::string &item) { return item.substr(0, std::min(item.find(' '), item.find('='))); };
  std::vector<std::string> effective;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The name ends at the first space or "=", whichever comes first. Of "--x 1" and a later
    // "--x=2" only the second stays; an item that does not begin with "--" is never overridden.
    const std::string name = nameOf(items[i]);
    bool overridden = false;
    for (std::size_t j = i + 1; j < items.size() && name.rfind("--", 0) == 0 && name != "--disturbance"; ++j) {
      overridden = overridden || nameOf(items[j]) == name;
    }
    if (!overridden) effective.push_back(items[i]);
  }
  std::sort(effective.begin(), effective.end());
  return effective;
}

Journal::Journal(const std::string &path, const std::vector<std::string> &identity, bool resume, std::uint64_t firstRun)
    : path_(path) {
  const std::string name = "--journal: " + quotedFileName(path);
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  std::string header = std::string(kMagic) + "\n";
  for (const std::string &item : identity) header += "option " + escaped(item) + "\n";
  header += "rows\n";
  std::string content;
  if (exists && resume) {
    std::ifstream in(path, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A sweep stopped before its header was out has made no run: it starts anew.
  if (!resume || (content.size() < header.size() && header.compare(0, content.size(), content) == 0)) {
    if (exists && !resume) throw UsageError(name + " exists: give --resume to go on from it, or remove it to start again");
    // A missing or empty file comes here under --resume too, since empty content is a prefix of
    // every header. Opening with "wb" empties the file, so a partly written header is replaced,
    // not continued.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) throw UsageError(name + ": cannot create it: " + std::generic_category().message(errno));
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0) {
      throw UsageError(name + ": cannot write it");
    }
    return;
  }
  std::size_t at = 0;
  const auto nextLine = [&](std::string &line) {
    const std::size_t end = content.find('\n', at);
    if (end == std::string::npos) return false;
    line = content.substr(at, end - at);
    // Moves only past a line that has its newline; at a torn line it stays where the tear begins.
    at = end + 1;
    return true;
  };
  std::string line;
  if (!nextLine(line) || line != kMagic) throw UsageError(name + " is not a sweep's journal");
  std::vector<std::string> written;
  while (nextLine(line) && line != "rows") {
    if (line.rfind("option ", 0) != 0) throw UsageError(name + " is not a sweep's journal: its header is damaged");
    written.push_back(line.substr(7));
  }
  if (line != "rows") throw UsageError(name + " is not a sweep's journal: its header is damaged");
  std::vector<std::string> expected;
  for (const std::string &item : identity) expected.push_back(escaped(item));
  // Escaping can change the sort order: a newline sorts before the letters, but its escaped form
  // starts with a backslash, which sorts after the capitals. Both lists are therefore sorted again
  // after escaping.
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  if (written != expected) {
    throw UsageError("--resume: " + quotedFileName(path) + " was written for other options: " + differenceOf(written, expected));
  }
  std::size_t complete = at;
  while (nextLine(line)) {
    const std::optional<RunOutcome> row = parseRow(line);
    // Rows must follow on without a gap or repeat: with firstRun 10 and two rows read, the next
    // must be run 12. A whole line that fails here stops the resume; only a line without a newline
    // is dropped.
    if (!row || row->run != firstRun + rows_.size()) {
      throw UsageError(name + ": row " + std::to_string(rows_.size() + 1) + " is damaged or not run " +
                       std::to_string(firstRun + rows_.size()));
    }
    rows_.push_back(*row);
    complete = at;
  }
  // A torn last line is dropped; its run is made again.
  std::filesystem::resize_file(path, complete, error);
  if (error) throw UsageError(name + ": cannot cut its torn last line: " + error.message());
  // Opened only after the cut, so the next row starts on a line of its own and is not joined to a
  // torn one.
  file_ = std::fopen(path.c_str(), "ab");
  if (file_ == nullptr) throw UsageError(name + ": cannot open it to append: " + std::generic_category().message(errno));
}

Journal::~Journal() {
  if (file_ != nullptr) std::fclose(file_);
}

void Journal::append(const RunOutcome &outcome) {
  const std::string line = rowLine(outcome);
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    throw std::runtime_error("--journal: cannot write to " + quotedFileName(path_));
  }
}

}  // namespace korvalin::sim::sweep
