// The signals of an open-loop run, read from CSV.
#include "sim/io/csv_input.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "sim/text/number_text.h"
#include "sim/text/q_format.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

std::string located(const std::string &fileName, std::int64_t line, std::size_t column, const std::string &text) {
  return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The field without surrounding blanks, and its 1-based column in the line.
struct Field {
  std::string_view text;
  std::size_t column;
};

// begin and end are byte offsets, end exclusive. In "r0, fb0" the second field comes in as 3 to 7
// and leaves as "fb0" at column 5. An all-blank field becomes empty, with the column just past its
// blanks. The text is a view into line and lives no longer than it.
Field trimmed(std::string_view line, std::size_t begin, std::size_t end) {
  while (begin < end && isBlank(line[begin])) ++begin;
  while (end > begin && isBlank(line[end - 1])) --end;
  return Field{line.substr(begin, end - begin), begin + 1};
}

// "r", "fb" (element 0, single-element form) or "r<k>", "fb<k>" with k in
// canonical decimal (no sign, no leading zeros).
struct ParsedName {
  CsvColumn column;
  bool bare;
};

std::optional<ParsedName> parseColumnName(std::string_view name) {
  bool feedback = false;
  if (name.starts_with("fb")) {
    feedback = true;
    name.remove_prefix(2);
  } else if (name.starts_with("r")) {
    name.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  if (name.empty()) return ParsedName{CsvColumn{feedback, 0, false, {}}, true};
  // Refusing leading zeros leaves each index one spelling, so r01 cannot stand for r1; the size
  // test still lets r0 through.
  if (name.size() > 1 && name[0] == '0') return std::nullopt;
  // std::from_chars accepts a minus sign, so without this test r-1 would parse as a negative
  // element.
  if (name[0] < '0' || name[0] > '9') return std::nullopt;
  std::int32_t element = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), element);
  // Refuses an index too large for int32 as well as trailing characters, as in r1x.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return ParsedName{CsvColumn{feedback, element, false, {}}, false};
}

std::string rangeText(std::int32_t q) { return shortestText(lowestReal(q)) + " to " + shortestText(highestReal(q)); }

}  // namespace

std::string columnName(const CsvColumn &column) {
  return (column.feedback ? "fb" : "r") + std::to_string(column.element);
}

// Works in two passes: the first splits the line and checks each name, the second places the
// columns by element to find duplicates and gaps. fields and header.columns grow together, so one
// index serves both. Names are copied into the result, which therefore does not depend on line.
CsvHeader parseCsvHeader(std::string_view line, const std::string &fileName, std::int64_t lineNumber) {
  const auto fail = [&](std::size_t column, const std::string &text) {
    throw UsageError(located(fileName, lineNumber, column, text));
  };
  constexpr const char *kExpected =
      "the header names the columns r0..r{n-1} and fb0..fb{n-1} in any order, or r and fb for one element, "
      "and at most one time column, t or time";

  CsvHeader header;
  std::vector<Field> fields;
  std::optional<Field> bareName;
  std::int64_t width = 0;
  // A comma at the end of the line still opens a field: "r,fb," has an empty third one, refused at
  // column 6.
  for (std::size_t begin = 0;;) {
    const std::size_t comma = line.find(',', begin);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    const Field field = trimmed(line, begin, end);
    if (fields.size() == kMaxCsvColumns) {
      fail(field.column, "more than " + std::to_string(kMaxCsvColumns) + " columns; the block serves at most 32767 "
                         "elements, each with an r and an fb column, and there may be one time column");
    }
    if (field.text.empty()) fail(field.column, "empty column name; " + std::string(kExpected));
    if (field.text == "t" || field.text == "time") {
      if (header.timeColumn) {
        fail(field.column, "a second time column " + quotedInput(field.text) + " (the first is at column " +
                               std::to_string(fields[*header.timeColumn].column) + ")");
      }
      header.timeColumn = header.columns.size();
      header.columns.push_back(CsvColumn{false, 0, true, std::string(field.text)});
    } else {
      const std::optional<ParsedName> parsed = parseColumnName(field.text);
      if (!parsed) fail(field.column, "unknown column " + quotedInput(field.text) + "; " + kExpected);
      // A bare name is valid only when the width is 1, which is not known until all columns are
      // read, so the first one is kept for the check at the end.
      if (parsed->bare && !bareName) bareName = field;
      CsvColumn column = parsed->column;
      column.name = std::string(field.text);
      // Computed in 64 bits because the largest index, 2147483647, plus one does not fit int32.
      width = std::max<std::int64_t>(width, std::int64_t{column.element} + 1);
      header.columns.push_back(std::move(column));
    }
    fields.push_back(field);
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }

  // Presence by element for indices up to the field count: a header that
  // names a higher index misses a lower one, which is found below that bound.
  const std::size_t bound = fields.size() + 1;
  // Sized by the number of fields, not by the largest index, so a name like r2000000000 costs no
  // memory. Zero can mean absent because columns count from 1.
  std::vector<std::size_t> referenceAt(bound, 0);  // column of r<k>, 0 when absent
  std::vector<std::size_t> feedbackAt(bound, 0);

  for (std::size_t i = 0; i < fields.size(); ++i) {
    const CsvColumn &column = header.columns[i];
    if (column.time) continue;
    const auto element = static_cast<std::size_t>(column.element);
    // A higher index is passed over here: "r5,fb5" gives a bound of 3, and the loop below then
    // reports r0 as missing.
    if (element < bound) {
      std::size_t &at = column.feedback ? feedbackAt[element] : referenceAt[element];
      // Compares elements rather than spellings, so r and r0 in one header are duplicates.
      if (at != 0) {
        fail(fields[i].column, "duplicate column " + quotedInput(column.name) + " (element " +
                                   std::to_string(column.element) + " is named at column " + std::to_string(at) +
                                   " already)");
      }
      at = fields[i].column;
    }
  }

  // A fault of the whole header belongs to no field, so it is reported just past the line's last
  // character.
  const std::size_t endColumn = line.size() + 1;
  if (width == 0) fail(endColumn, "no signal columns; " + std::string(kExpected));
  for (std::int64_t element = 0; element < width; ++element) {
    const auto k = static_cast<std::size_t>(element);
    if (k >= bound) break;  // unreachable: a lower element is missing
    for (const bool feedback : {false, true}) {
      if ((feedback ? feedbackAt[k] : referenceAt[k]) != 0) continue;
      const std::string missing = columnName(CsvColumn{feedback, static_cast<std::int32_t>(element), false, {}});
      fail(endColumn, "missing column '" + missing + "': every element k from 0 to " +
                          std::to_string(width - 1) + " needs both r<k> and fb<k>");
    }
  }
  // Reached only when all pairs are complete: "r,fb,r1,fb1" passes the loop above, since r and fb
  // fill element 0, and is refused here.
  if (bareName && width > 1) {
    fail(bareName->column, "column " + quotedInput(bareName->text) + " names the single element of a one-element "
                           "signal; with " + std::to_string(width) + " elements name it with its index");
  }
  // Every element below width now has two columns of its own, so width is at most half of
  // kMaxCsvColumns and the cast loses nothing.
  header.width = static_cast<std::int32_t>(width);
  return header;
}

CsvSignalReader::CsvSignalReader(const std::string &path, bool raw) : lines_(path), raw_(raw) {
  std::string_view line;
  do {
    if (!lines_.next(line, kMaxCsvHeaderBytes)) {
      throw UsageError(located(lines_.name(), lines_.lineNumber() + 1, 1,
                               "no header row; the input must start with a header naming r0..r{n-1} and fb0..fb{n-1}"));
    }
  } while (line.empty());
  // A byte order mark, as some spreadsheets write one.
  if (lines_.lineNumber() == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  header_ = parseCsvHeader(line, lines_.name(), lines_.lineNumber());
}

std::string CsvSignalReader::timeName() const {
  return header_.timeColumn ? header_.columns[*header_.timeColumn].name : std::string();
}

// Call this before next() when fields hold real values: both lengths start at 0, and rows read
// earlier are converted as Q0. A raw reader ignores them.
void CsvSignalReader::setFractionLengths(std::int32_t referenceQ, std::int32_t feedbackQ) {
  referenceQ_ = referenceQ;
  feedbackQ_ = feedbackQ;
}

// Takes the line number from lines_, so it must run before another line is read.
void CsvSignalReader::fail(std::size_t column, const std::string &text) const {
  throw UsageError(located(lines_.name(), lines_.lineNumber(), column, text));
}

// The time column is handled before the raw test, so it is read as a real number even when the
// signals are stored integers. A real signal uses its own port's fraction length: with feedbackQ_
// at 8, 1.5 in an fb column becomes 384.
std::int32_t CsvSignalReader::convert(std::string_view field, std::size_t column, const CsvColumn &target) {
  // Texts are composed only on the way out, so a good row allocates nothing.
  const auto described = [&] { return quotedInput(field) + " in column " + quotedInput(target.name); };
  if (field.empty()) fail(column, "empty field in column " + quotedInput(target.name));
  if (target.time) {
    const std::optional<double> time = parseFiniteReal(field);
    if (!time) fail(column, described() + " is not a finite real number");
    // Stored at once, so if a later field of the row throws, time() already gives the refused
    // row's time.
    time_ = *time;
    return 0;
  }
  if (raw_) {
    const std::optional<std::int32_t> value = parseInt32(field);
    if (!value) fail(column, described() + " is not a 32-bit integer (-2147483648 to 2147483647)");
    return *value;
  }
  const std::optional<double> real = parseFiniteReal(field);
  if (!real) fail(column, described() + " is not a finite real number");
  const std::int32_t q = target.feedback ? feedbackQ_ : referenceQ_;
  const std::optional<std::int32_t> value = realToQ(*real, q);
  if (!value) fail(column, described() + " lies outside the range of Q" + std::to_string(q) + ", " + rangeText(q));
  return *value;
}

// Writes each value straight into r or fb, without checking the spans' sizes, so both must hold
// width() elements. The header pairs up every element, so a good row overwrites them all; a row
// that throws can leave them partly updated.
bool CsvSignalReader::next(std::span<std::int32_t> r, std::span<std::int32_t> fb) {
  std::string_view line;
  do {
    if (!lines_.next(line)) return false;
  } while (line.empty());

  const std::size_t count = header_.columns.size();
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // begin equal to the size is an empty last field, as after the comma in "1,"; only a begin
    // beyond the size means that the fields have run out.
    if (begin > line.size()) {
      fail(line.size() + 1, "the row has " + std::to_string(i) + " fields, the header " + std::to_string(count) +
                                " (column " + quotedInput(header_.columns[i].name) + " is missing)");
    }
    const std::size_t comma = line.find(',', begin);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    const Field field = trimmed(line, begin, end);
    const CsvColumn &target = header_.columns[i];
    const std::int32_t value = convert(field.text, field.column, target);
    if (!target.time) (target.feedback ? fb : r)[static_cast<std::size_t>(target.element)] = value;
    // After the last field begin is set one past the size, which tells the end of the row apart
    // from a trailing comma.
    begin = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
  }
  // A comma followed the last expected field: with two columns, "1,2,3" leaves begin at 4 and is
  // refused at column 5.
  if (begin <= line.size()) {
    fail(begin + 1, "the row has more fields than the header's " + std::to_string(count));
  }
  return true;
}

}  // namespace korvalin::sim
