// Fuzz target reference_file: the reader of signals given per step from CSV
// (sim/io/profile_csv.h), which --reference-file (column r or r0..) and a
// csv: disturbance (column d or d0..) read, on files of the input's bytes.
//
// A table written here from values and a layout the input chooses must
// read back as exactly those values; after an edit, or from words of the
// grammar, whatever the reader accepts must be a table as the rest of the
// program relies on (one row per line that is not blank, each of the
// header's columns, finite values), and every fault a usage fault that
// names the option, the file and the line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "fuzz/support/sim_checks.h"
#include "fuzz/support/text_pieces.h"
#include "sim/io/profile_csv.h"
#include "sim/text/number_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::fuzz {
namespace {

std::string path;

struct Reader {
  std::string_view option, name;
};
constexpr Reader kReaders[] = {{"--reference-file", "r"}, {"--disturbance", "d"}};

// The lines of a text as the reader splits them: at "\n", each without a
// final "\r"; nothing after a final "\n".
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The header's fields, trimmed of spaces and tabs.
std::vector<std::string> fieldsOf(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    std::string_view field = line.substr(0, comma);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    fields.emplace_back(field);
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

// What the rest of the program relies on in a table the reader accepted.
void checkTable(const sim::ProfileTable &table, const std::string &text, const Reader &reader) {
  const std::vector<std::string_view> lines = linesOf(text);
  const auto header = std::find_if(lines.begin(), lines.end(), [](std::string_view line) { return !blank(line); });
  if (header == lines.end()) invariantBroken("a table accepted without a header", text);
  const std::size_t rows = static_cast<std::size_t>(std::count_if(header + 1, lines.end(), [](std::string_view line) {
    return !blank(line);
  }));
  if (table.rows.size() != rows) invariantBroken("a table whose rows are not its lines that are not blank", text);
  const std::vector<std::string> fields = fieldsOf(*header);
  const bool bare = std::find(fields.begin(), fields.end(), std::string(reader.name)) != fields.end();
  if (table.perElement == bare || table.columns < 1 || (bare && table.columns != 1)) {
    invariantBroken("a table whose columns are not its header's", text);
  }
  if (table.perElement && table.columns + 1 < fields.size()) invariantBroken("more columns named than read", text);
  for (const std::vector<double> &row : table.rows) {
    if (row.size() != table.columns) invariantBroken("a row of another width than the table", text);
    for (const double value : row) {
      if (!std::isfinite(value)) invariantBroken("a value that is not finite in a table", text);
    }
  }
}

// Returns the table, or none after checking the fault's message.
std::optional<sim::ProfileTable> read(const std::string &text, const Reader &reader) {
  writeFile(path, text);
  try {
    sim::ProfileTable table = sim::readProfile(path, reader.option, reader.name);
    checkTable(table, text, reader);
    return table;
  } catch (const sim::UsageError &error) {
    const std::string message = error.what();
    trace("fault: %s", message.c_str());
    expectPlainMessage(message);
    const std::string prefix = std::string(reader.option) + ": " + path + ":";
    if (message.rfind(prefix, 0) != 0) invariantBroken("a fault that does not name the option and the file", message);
    const char *at = message.c_str() + prefix.size();
    if (*at >= '0' && *at <= '9') {
      const unsigned long long line = std::strtoull(at, nullptr, 10);
      if (line < 1 || line > linesOf(text).size()) invariantBroken("a fault at a line the file does not have", message);
    } else if (std::strncmp(at, " no header", 10) != 0) {
      invariantBroken("a fault without its line", message);
    }
    return std::nullopt;
  } catch (const std::exception &error) {
    invariantBroken("an exception other than a usage fault left the reader", error.what());
  }
}

// A table of the input's values in the reader's format: the columns in any
// order with at most one time column, spaces around fields, blank lines,
// "\n" or "\r\n". Returns the text; `expected` gets the rows by column.
std::string writtenTable(ByteReader &in, const Reader &reader, sim::ProfileTable &expected) {
  const bool bare = in.flag();
  expected.perElement = !bare;
  expected.columns = bare ? 1 : 1 + in.pick(5);
  std::vector<std::int64_t> order;  // per field: its column, -1 for time
  for (std::size_t k = 0; k < expected.columns; ++k) order.push_back(static_cast<std::int64_t>(k));
  if (in.flag()) order.insert(order.begin() + static_cast<std::ptrdiff_t>(in.pick(static_cast<std::size_t>(order.size() + 1))), -1);
  for (std::size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[in.pick(static_cast<std::size_t>(k))]);
  const char *newline = in.flag() ? "\r\n" : "\n";
  // Each decision in a statement of its own: the order of reading is fixed.
  const auto spaces = [&] {
    const std::size_t count = in.pick(8) == 0 ? in.pick(3) : 0;
    return std::string(count, in.flag() ? ' ' : '\t');
  };
  // The field between spaces before and after it.
  const auto spaced = [&](const std::string &field) {
    std::string before = spaces();
    return before + field + spaces();
  };
  std::string text;
  if (in.pick(4) == 0) text += spaces() + newline;
  for (std::size_t f = 0; f < order.size(); ++f) {
    if (f > 0) text += ",";
    const std::string column = order[f] < 0 ? (in.flag() ? "t" : "time")
                                            : std::string(reader.name) + (bare ? "" : std::to_string(order[f]));
    text += spaced(column);
  }
  text += newline;
  for (std::size_t n = in.pick(6); n > 0; --n) {
    std::vector<double> row(expected.columns);
    for (std::size_t f = 0; f < order.size(); ++f) {
      double value = in.interestingDouble();
      if (!std::isfinite(value)) value = 0.0;
      if (order[f] >= 0) row[static_cast<std::size_t>(order[f])] = value;
      text += (f > 0 ? "," : "") + spaced(sim::shortestText(value));
    }
    expected.rows.push_back(row);
    text += newline;
    if (in.pick(6) == 0) text += spaces() + newline;
  }
  if (!expected.rows.empty() && in.pick(4) == 0) text.resize(text.size() - std::strlen(newline));
  return text;
}

const std::vector<std::string_view> kWords = {
    "r", "r0", "r1", "r2", "r01", "r65535", "r65536", "r-1", "r+1", "d", "d0", "d1", "t", "time", "tt", ",", ",",
    ",", "\n", "\n", "\r\n", "\r", " ", "\t", "0", "1", "-0.5", "+2", "1e308", "1e309", "1e-400", "4.9e-324", "nan",
    "inf", "0x10", "", "\xEF\xBB\xBF", "9223372036854775807", "r9223372036854775808"};

// One change to the text: bytes replaced, cut or put in, or a line doubled.
void edit(ByteReader &in, std::string &text) {
  const std::size_t at = text.empty() ? 0 : in.u16() % (text.size() + 1);
  switch (in.pick(4)) {
    case 0: if (at < text.size()) text[at] = static_cast<char>(in.u8()); break;
    case 1: text.erase(at, in.pick(8)); break;
    case 2: text.insert(at, composedText(in, kWords, 3)); break;
    default: {
      const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
      const std::size_t begin = start == std::string::npos ? 0 : start + 1;
      const std::size_t end = text.find('\n', at);
      text.insert(begin, text.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin));
      break;
    }
  }
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  korvalin::fuzz::path = korvalin::fuzz::workDirectory() + "/profile.csv";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace korvalin::fuzz;
  namespace sim = korvalin::sim;
  ByteReader in(data, size);
  const Reader &reader = kReaders[in.pick(2)];
  if (in.flag()) {
    const std::string text = composedText(in, kWords, 60);
    trace("%s words:\n%s", std::string(reader.option).c_str(), text.c_str());
    read(text, reader);
    return 0;
  }
  sim::ProfileTable expected;
  std::string text = writtenTable(in, reader, expected);
  trace("%s table:\n%s", std::string(reader.option).c_str(), text.c_str());
  const std::optional<sim::ProfileTable> table = read(text, reader);
  if (!table) invariantBroken("a table in the reader's own format refused", text);
  if (table->columns != expected.columns || table->perElement != expected.perElement || table->rows.size() != expected.rows.size()) {
    invariantBroken("a table read back in another shape", text);
  }
  for (std::size_t k = 0; k < expected.rows.size(); ++k) {
    for (std::size_t c = 0; c < expected.columns; ++c) {
      const double got = table->rows[k][c];
      const double want = expected.rows[k][c];
      if (std::memcmp(&got, &want, sizeof got) != 0) invariantBroken("a value read back as another", text);
    }
  }
  for (std::size_t n = in.pick(4); n > 0; --n) {
    edit(in, text);
    trace("edited:\n%s", text.c_str());
    read(text, reader);
  }
  return 0;
}
