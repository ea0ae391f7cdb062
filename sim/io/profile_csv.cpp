// Signals per step from CSV.
#include "sim/io/profile_csv.h"

#include <charconv>
#include <optional>

#include "sim/io/line_reader.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

std::string_view trimmed(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  return field;
}

// The fields of a line, each with its 1-based column.
std::vector<std::pair<std::string_view, std::size_t>> fieldsOf(std::string_view line) {
  std::vector<std::pair<std::string_view, std::size_t>> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = line.find(',', begin);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    fields.emplace_back(trimmed(line.substr(begin, end - begin)), begin + 1);
    if (comma == std::string_view::npos) return fields;
    begin = comma + 1;
  }
}

// -1: the bare name; the element of NAME<k> (canonical decimal); none otherwise.
std::optional<std::int64_t> elementOf(std::string_view field, std::string_view name) {
  if (!field.starts_with(name)) return std::nullopt;
  field.remove_prefix(name.size());
  if (field.empty()) return -1;
  if ((field.size() > 1 && field[0] == '0') || field[0] < '0' || field[0] > '9') return std::nullopt;
  std::int64_t element = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), element);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return element;
}

struct Layout {
  std::vector<std::int64_t> columnOfField;  // -1 for the time column
  std::size_t columns = 0;
  bool perElement = false;
};

// where: "file:line" of the header.
Layout layoutOf(std::string_view line, const std::string &where, std::string_view name) {
  const std::string expected = "the header names the column " + std::string(name) + ", or " + std::string(name) +
                               "0.." + std::string(name) + "{n-1} for one signal per element, and at most one time "
                               "column, t or time";
  Layout layout;
  bool time = false, bare = false;
  std::vector<bool> seen;
  for (const auto &[field, column] : fieldsOf(line)) {
    const std::string at = where + ":" + std::to_string(column) + ": ";
    if (field == "t" || field == "time") {
      if (time) throw UsageError(at + "a second time column " + quotedInput(field) + "; " + expected);
      time = true;
      layout.columnOfField.push_back(-1);
      continue;
    }
    const std::optional<std::int64_t> element = elementOf(field, name);
    if (!element || *element > 65535) throw UsageError(at + "unknown column " + quotedInput(field) + "; " + expected);
    if (*element < 0 ? bare || !seen.empty() : bare) {
      throw UsageError(at + quotedInput(field) + " beside another " + std::string(name) + " column; " + expected);
    }
    if (*element < 0) {
      bare = true;
      layout.columnOfField.push_back(0);
      continue;
    }
    const auto k = static_cast<std::size_t>(*element);
    if (seen.size() <= k) seen.resize(k + 1, false);
    if (seen[k]) throw UsageError(at + "the column " + quotedInput(field) + " twice; " + expected);
    seen[k] = true;
    layout.columnOfField.push_back(*element);
  }
  for (std::size_t k = 0; k < seen.size(); ++k) {
    if (!seen[k]) throw UsageError(where + ": no column " + std::string(name) + std::to_string(k) + "; " + expected);
  }
  if (!bare && seen.empty()) throw UsageError(where + ": no " + std::string(name) + " column; " + expected);
  layout.perElement = !bare;
  layout.columns = bare ? 1 : seen.size();
  return layout;
}

}  // namespace

ProfileTable readProfile(const std::string &path, std::string_view option, std::string_view name) {
  const std::string prefix = std::string(option) + ": ";
  try {
    LineReader lines(path);
    ProfileTable table;
    table.source = lines.name();
    std::string_view line;
    do {
      if (!lines.next(line)) throw UsageError(lines.name() + ": no header; " + std::string(name) + " columns expected");
    } while (trimmed(line).empty());
    const std::string where = lines.name();
    const Layout layout = layoutOf(line, where + ":" + std::to_string(lines.lineNumber()), name);
    table.columns = layout.columns;
    table.perElement = layout.perElement;
    while (lines.next(line)) {
      if (trimmed(line).empty()) continue;
      const auto fields = fieldsOf(line);
      const std::string at = where + ":" + std::to_string(lines.lineNumber()) + ":";
      if (fields.size() != layout.columnOfField.size()) {
        throw UsageError(at + "1: " + std::to_string(fields.size()) + " fields, but the header names " +
                         std::to_string(layout.columnOfField.size()));
      }
      std::vector<double> row(layout.columns);
      for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::optional<double> value = parseFiniteReal(fields[f].first);
        if (!value) {
          throw UsageError(at + std::to_string(fields[f].second) + ": " + quotedInput(fields[f].first) +
                           " is not a finite real number");
        }
        if (layout.columnOfField[f] >= 0) row[static_cast<std::size_t>(layout.columnOfField[f])] = *value;
      }
      table.rows.push_back(std::move(row));
    }
    return table;
  } catch (const UsageError &error) {
    throw UsageError(prefix + error.what());
  }
}

}  // namespace korvalin::sim
