// Fuzz target golden_header: the reader of golden headers
// (sim/io/golden_header.h), and `korvalin-sim verify LOG --golden-header
// FILE.h` in process on a header and a log of the input's choosing.
//
// A run written as a header must read back as that very run; whatever the
// reader accepts, after edits or from words of the format, must hold as
// many rows as its KORVALIN_GOLDEN_STEPS times KORVALIN_GOLDEN_WIDTH say
// and write back to a header that reads as the same run; every fault is a
// usage fault at FILE:LINE:COLUMN of the text. verify must answer 0 for a
// log of the header's own run, 1 for a log that differs from it in a value,
// a step or its width, and 2 for a log it cannot read, every message one
// printable line.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "fuzz/support/sim_checks.h"
#include "fuzz/support/text_pieces.h"
#include "sim/io/golden_header.h"
#include "sim/run/verify_command.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::fuzz {
namespace {

constexpr const char *kName = "golden.h";
std::string headerPath, logPath, messagesPath;

bool sameRun(const sim::GoldenRun &a, const sim::GoldenRun &b) {
  if (a.fractionLength != b.fractionLength || a.width != b.width || a.coefficients != b.coefficients ||
      a.rows.size() != b.rows.size()) {
    return false;
  }
  for (std::size_t n = 0; n < a.rows.size(); ++n) {
    const sim::GoldenRow &x = a.rows[n];
    const sim::GoldenRow &y = b.rows[n];
    if (x.r != y.r || x.fb != y.fb || x.y != y.y || x.prev != y.prev || x.ui != y.ui || x.ud != y.ud) return false;
  }
  return true;
}

// The value of the last "#define KORVALIN_GOLDEN_<name> N" line, as an
// integer of any size (a sign, then decimal digits), read here without the
// simulator's number parser.
std::optional<__int128> lastDefine(std::string_view text, std::string_view name) {
  const std::string prefix = "#define KORVALIN_GOLDEN_" + std::string(name) + " ";
  std::optional<__int128> value;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, prefix.size()) != prefix) continue;
    line.remove_prefix(prefix.size());
    const bool negative = !line.empty() && line[0] == '-';
    if (!line.empty() && (line[0] == '-' || line[0] == '+')) line.remove_prefix(1);
    __int128 number = 0;
    // Digits only, or the reader refused the line; held below 2^100, far
    // beyond what the reader takes.
    for (const char c : line) number = std::min<__int128>(number * 10 + (c - '0'), static_cast<__int128>(1) << 100);
    value = negative ? -number : number;
  }
  return value;
}

// A fault at FILE:LINE:COLUMN of the text, LINE at most its lines (0 for
// an empty text), COLUMN within the line or just after it.
void expectLocated(const std::string &message, std::string_view text) {
  expectPlainMessage(message);
  const std::string prefix = std::string(kName) + ":";
  if (message.rfind(prefix, 0) != 0) invariantBroken("a golden header fault that does not name the file", message);
  char *end = nullptr;
  const unsigned long long line = std::strtoull(message.c_str() + prefix.size(), &end, 10);
  const unsigned long long column = *end == ':' ? std::strtoull(end + 1, &end, 10) : 0;
  if (std::strncmp(end, ": ", 2) != 0 || column < 1) invariantBroken("a golden header fault without its line and column", message);
  std::vector<std::size_t> lengths;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t stop = std::min(text.find('\n', start), text.size());
    lengths.push_back(stop - start);
    start = stop + 1;
  }
  if (line > lengths.size() || (line > 0 && column > lengths[line - 1] + 1) || (line == 0 && !text.empty())) {
    invariantBroken("a golden header fault at a place the text does not have", message);
  }
}

// Reads the text; for a run it accepts, checks it against the defines and
// that it writes back to a header of the same run.
std::optional<sim::GoldenRun> read(const std::string &text) {
  sim::GoldenRun run;
  try {
    run = sim::parseGoldenHeader(text, kName);
  } catch (const sim::UsageError &error) {
    trace("fault: %s", error.what());
    expectLocated(error.what(), text);
    return std::nullopt;
  } catch (const std::exception &error) {
    invariantBroken("an exception other than a usage fault left the golden header reader", error.what());
  }
  const std::optional<__int128> q = lastDefine(text, "Q"), width = lastDefine(text, "WIDTH"), steps = lastDefine(text, "STEPS");
  if (!q || !width || !steps) invariantBroken("a golden header accepted without its defines", text);
  if (*q != run.fractionLength || *width != static_cast<__int128>(run.width) || run.width < 1) {
    invariantBroken("a golden header read with another q or width than it defines", text);
  }
  if (*steps * *width != static_cast<__int128>(run.rows.size())) {
    invariantBroken("a golden header accepted with other than KORVALIN_GOLDEN_STEPS x KORVALIN_GOLDEN_WIDTH rows", text);
  }
  run.origin = "the fuzz target's run";
  const std::string written = sim::goldenHeaderText(run);
  sim::GoldenRun back;
  try {
    back = sim::parseGoldenHeader(written, kName);
  } catch (const sim::UsageError &error) {
    invariantBroken("a golden header written from an accepted one is refused", error.what());
  }
  if (!sameRun(run, back)) invariantBroken("a golden header written from an accepted one holds another run", written);
  return run;
}

std::int32_t value(ByteReader &in) { return in.pick(4) == 0 ? in.i32() : in.smallOrAny(); }

// A run of the input's values; its origin any text, line breaks and "*/" included.
sim::GoldenRun inputRun(ByteReader &in) {
  sim::GoldenRun run;
  run.fractionLength = in.flag() ? 24 : in.interestingInt();
  run.width = 1 + in.pick(4);
  for (std::int32_t &c : run.coefficients) c = value(in);
  for (std::size_t n = in.pick(6) * run.width; n > 0; --n) {
    run.rows.push_back({value(in), value(in), value(in), value(in), value(in), value(in)});
  }
  run.origin = composedText(in, {"*/", "/*", "\n", "\r\n", "#define KORVALIN_GOLDEN_STEPS 9", "  {1, 2, 3, 4, 5, 6},",
                                 "korvalin-sim --kp 1"}, 6);
  return run;
}

const std::vector<std::string_view> kWords = {
    "#define KORVALIN_GOLDEN_Q ", "#define KORVALIN_GOLDEN_WIDTH ", "#define KORVALIN_GOLDEN_STEPS ",
    "static const int32_t korvalin_golden_coefficients[6] = ", "  {", "{", "}", "},", ", ", ",", " ", "\n", "\n",
    "\r\n", "0", "1", "-1", "2", "24", "-", "+", "2147483647", "2147483648", "-2147483648", "(-2147483647 - 1)",
    "9223372036854775807", "9223372036854775808", "4611686018427387904", "3074457345618258603", "00", "/* step 0 */",
    "1, 2, 3, 4, 5, 6", "#define KORVALIN_GOLDEN_Q 24\n", "#define KORVALIN_GOLDEN_WIDTH 1\n",
    "#define KORVALIN_GOLDEN_STEPS 1\n", "static const int32_t korvalin_golden_coefficients[6] = {0, 0, 0, 0, 0, 0};\n",
    "  {0, 0, 0, 0, 0, 0},\n"};

// One change to the text: bytes replaced, cut or put in, or a line doubled.
void edit(ByteReader &in, std::string &text) {
  const std::size_t at = text.empty() ? 0 : in.u16() % (text.size() + 1);
  switch (in.pick(4)) {
    case 0: if (at < text.size()) text[at] = static_cast<char>(in.u8()); break;
    case 1: text.erase(at, in.pick(12)); break;
    case 2: text.insert(at, composedText(in, kWords, 3)); break;
    default: {
      const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
      const std::size_t begin = start == std::string::npos || at == 0 ? 0 : start + 1;
      const std::size_t end = text.find('\n', at);
      text.insert(begin, text.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin));
      break;
    }
  }
}

// ---- verify ---------------------------------------------------------------------------

// The log of the run as a target's harness prints it, with or without the
// work vectors.
std::string logOf(const sim::GoldenRun &run, bool state, std::size_t width) {
  std::string log = "step";
  static constexpr const char *kArrays[] = {"y", "prev", "ui", "ud"};
  for (std::size_t a = 0; a < (state ? 4u : 1u); ++a) {
    for (std::size_t i = 0; i < width; ++i) log += std::string(",") + kArrays[a] + std::to_string(i);
  }
  log += "\n";
  for (std::size_t step = 0; step * run.width < run.rows.size(); ++step) {
    log += std::to_string(step);
    for (std::size_t a = 0; a < (state ? 4u : 1u); ++a) {
      for (std::size_t i = 0; i < width; ++i) {
        const sim::GoldenRow &row = run.rows[step * run.width + i % run.width];
        const std::int32_t values[] = {row.y, row.prev, row.ui, row.ud};
        log += "," + std::to_string(values[a]);
      }
    }
    log += "\n";
  }
  return log;
}

// verify's exit status, its messages (standard error) checked: every line
// printable, each naming a file.
int verify() {
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int messages = ::open(messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || messages < 0 || ::dup2(messages, 2) < 0) invariantBroken("cannot catch verify's messages");
  ::close(messages);
  std::vector<std::string> args = {"verify", logPath, "--golden-header", headerPath};
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = sim::verifyMain(static_cast<int>(args.size()), argv.data());
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::ifstream in(messagesPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string shown = text.str();
  trace("verify: exit %d, messages:\n%s", status, shown.c_str());
  if (status != 0 && (shown.empty() || shown.back() != '\n')) invariantBroken("verify failed without a message", shown);
  if (!shown.empty()) {
    const std::string message = shown.substr(0, shown.size() - 1);
    if (message.find('\n') != std::string::npos) invariantBroken("a verify message of more than one line", shown);
    expectPlainMessage(message);
    if (message.find(logPath) == std::string::npos && message.find(headerPath) == std::string::npos &&
        message.find("verify: ") == std::string::npos) {
      invariantBroken("a verify message that names no file", shown);
    }
  }
  return status;
}

// How the log differs from the header's run, and verify's answer.
enum class LogChange { None, Value, LastStepMissing, StepAdded, Wider, StepNumber, Empty, Edited };

void fuzzVerify(ByteReader &in) {
  const sim::GoldenRun run = inputRun(in);
  writeFile(headerPath, sim::goldenHeaderText(run));
  const bool state = in.flag();
  const auto change = static_cast<LogChange>(in.pick(8));
  const std::size_t steps = run.rows.size() / run.width;
  std::string log = logOf(run, state, change == LogChange::Wider ? run.width + 1 : run.width);
  int expected = 0;
  switch (change) {
    case LogChange::None: break;
    case LogChange::Value: {
      if (steps == 0) break;
      // One value one higher, wrapping: the field's text is replaced.
      const std::size_t step = in.pick(static_cast<std::size_t>(steps));
      const std::size_t column = 1 + in.pick(static_cast<std::size_t>((state ? 4 : 1) * run.width));
      std::size_t lineStart = 0;
      for (std::size_t n = 0; n <= step; ++n) lineStart = log.find('\n', lineStart) + 1;
      std::size_t fieldStart = lineStart;
      for (std::size_t c = 0; c < column; ++c) fieldStart = log.find(',', fieldStart) + 1;
      const std::size_t fieldEnd = log.find_first_of(",\n", fieldStart);
      const std::optional<std::int32_t> old = sim::parseInt32(std::string_view(log).substr(fieldStart, fieldEnd - fieldStart));
      if (!old) invariantBroken("the target's own log field is not an integer", log);
      const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(*old) + 1u);
      log.replace(fieldStart, fieldEnd - fieldStart, std::to_string(next));
      expected = 1;
      break;
    }
    case LogChange::LastStepMissing:
      if (steps == 0) break;
      log.resize(log.rfind('\n', log.size() - 2) + 1);
      expected = 1;
      break;
    case LogChange::StepAdded:
      log += std::to_string(steps);
      for (std::size_t f = 0; f < (state ? 4 : 1) * run.width; ++f) log += ",0";
      log += "\n";
      expected = 1;
      break;
    case LogChange::Wider: expected = 1; break;
    case LogChange::StepNumber:
      if (steps == 0) break;
      log.insert(log.find('\n') + 1, "1");  // step 0 read as 10, or a step 10 where 0 was due
      expected = 2;
      break;
    case LogChange::Empty: log.clear(); expected = 2; break;
    case LogChange::Edited:
      edit(in, log);
      expected = -1;
      break;
  }
  writeFile(logPath, log);
  trace("header of %zu steps of %zu elements; log:\n%s", steps, run.width, log.c_str());
  const int status = verify();
  if (expected >= 0 ? status != expected : status < 0 || status > 2) {
    invariantBroken(("verify answered " + std::to_string(status) + " where " + std::to_string(expected) + " is due").c_str(), log);
  }
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  using namespace korvalin::fuzz;
  headerPath = workDirectory() + "/golden.h";
  logPath = workDirectory() + "/target.log";
  messagesPath = workDirectory() + "/verify-messages.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace korvalin::fuzz;
  namespace sim = korvalin::sim;
  ByteReader in(data, size);
  switch (in.pick(8)) {
    case 0: {
      const std::string text = size == 0 ? std::string() : std::string(reinterpret_cast<const char *>(data) + 1, size - 1);
      trace("raw text:\n%s", text.c_str());
      read(text);
      break;
    }
    case 1: case 2: {
      const std::string text = composedText(in, kWords, 60);
      trace("words:\n%s", text.c_str());
      read(text);
      break;
    }
    case 3: fuzzVerify(in); break;
    default: {
      const sim::GoldenRun run = inputRun(in);
      std::string text = sim::goldenHeaderText(run);
      trace("written:\n%s", text.c_str());
      const std::optional<sim::GoldenRun> back = read(text);
      if (!back || !sameRun(run, *back)) invariantBroken("a written golden header does not read back as its run", text);
      for (std::size_t n = in.pick(4); n > 0; --n) {
        edit(in, text);
        trace("edited:\n%s", text.c_str());
        read(text);
      }
      break;
    }
  }
  return 0;
}
