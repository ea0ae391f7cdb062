// The signals of an open-loop run, read from CSV: a header row naming the
// columns r0..r{n-1} and fb0..fb{n-1} in any order (r and fb for a single
// element) and at most one time column, t or time, then one row of values
// per step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/io/line_reader.h"

namespace korvalin::sim {

// What one column of the header feeds.
struct CsvColumn {
  bool feedback;         // fb (input port 1) or r (input port 0)
  std::int32_t element;
  bool time = false;     // the time column: feeds no port, goes to the output
  std::string name;      // as the header wrote it, for messages
};

// Most columns a header may have: r and fb for each of the 32767 elements
// the block serves, and a time column.
inline constexpr std::size_t kMaxCsvColumns = 2 * 32767 + 1;
// Longest header line: room for that many names with blanks around them.
inline constexpr std::size_t kMaxCsvHeaderBytes = std::size_t{4} << 20;

// The columns of a header row, in the row's order, and the width they name.
// Throws UsageError "<file>:<line>:<column>: ..." for an empty header, an
// unknown or duplicate column, more than kMaxCsvColumns columns, or r/fb
// columns that do not pair up into elements 0 to n-1. Each field is
// checked as it is split, so a bad header costs no more than its first fault.
struct CsvHeader {
  std::vector<CsvColumn> columns;
  std::int32_t width = 0;
  std::optional<std::size_t> timeColumn;  // index into columns
};
CsvHeader parseCsvHeader(std::string_view line, const std::string &fileName, std::int64_t lineNumber);

class CsvSignalReader {
 public:
  // Opens the file ("-": standard input) and reads its header; empty lines
  // are skipped everywhere. raw: fields hold the stored integers; otherwise
  // real values, rounded to the Q value nearest (ties away from zero).
  CsvSignalReader(const std::string &path, bool raw);

  std::int32_t width() const { return header_.width; }
  // The fraction lengths of the reference and feedback ports, for real values.
  void setFractionLengths(std::int32_t referenceQ, std::int32_t feedbackQ);
  // The next row into r and fb (width() elements each); false at the end.
  // Throws UsageError with file, line and column for a bad or out-of-range
  // number, an empty field, or a row with fewer or more fields than the header.
  bool next(std::span<std::int32_t> r, std::span<std::int32_t> fb);
  double fractionRead() const { return lines_.fractionRead(); }
  // The time column's name as the header wrote it; empty without one.
  std::string timeName() const;
  // The row's time, a finite real number; 0 without a time column.
  double time() const { return time_; }

 private:
  [[noreturn]] void fail(std::size_t column, const std::string &text) const;
  // The field's stored value; a time field is kept in time_ and gives 0.
  std::int32_t convert(std::string_view field, std::size_t column, const CsvColumn &target);

  LineReader lines_;
  bool raw_;
  CsvHeader header_;
  std::int32_t referenceQ_ = 0;
  std::int32_t feedbackQ_ = 0;
  double time_ = 0.0;
};

// The column's name as the header gives it canonically: "r3", "fb0".
std::string columnName(const CsvColumn &column);

}  // namespace korvalin::sim
