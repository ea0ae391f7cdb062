// The results as CSV: header "step[,t],y0..y{n-1}" (t: the input's time
// column, under the name the input gave it), then with the state
// "prev0..,ui0..,ud0.." (the work vectors after the step), then in a closed
// loop "r0..,fb0.." (the block's inputs), then with the baseline "yf0..". Formatted into one large buffer
// and written in large blocks; nothing is allocated per row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/io/output_file.h"

namespace korvalin::sim {

// One step's values, each span width elements long; the optional groups
// are read only when the writer was made with them.
struct StepRecord {
  std::int64_t step;
  std::span<const std::int32_t> y;
  std::span<const std::int32_t> prev, ui, ud;
  std::span<const std::int32_t> r, fb;
  std::span<const double> yf;  // the double-precision baseline's output
  double time = 0.0;            // from the input's time column
};

struct CsvLayout {
  std::size_t width;
  bool state;    // prev, ui, ud
  bool signals;  // r, fb
  bool baseline = false;  // yf, last: the shortest decimal of each double; empty where it is not finite
                          // (the baseline diverged)
  std::string timeName;   // "t" or "time": the input's time column, after step; empty: none
};

class CsvResultWriter {
 public:
  // raw: the stored integers; otherwise each value v as the shortest decimal
  // that reads back as the double v * 2^-q, so that it converts back to v
  // exactly. The fraction lengths: of the output (also for the state), of
  // the reference and of the feedback port.
  CsvResultWriter(OutputFile &out, const CsvLayout &layout, bool raw, std::int32_t outputQ, std::int32_t referenceQ,
                  std::int32_t feedbackQ);

  void writeHeader();
  void writeRow(const StepRecord &record);
  // Writes what the buffer holds.
  void flush();

 private:
  // Texts of real values, by value: std::to_chars of a shortest double
  // costs about 100 ns, and a loop's signals mostly revisit a few values.
  // Direct-mapped; a collision replaces the entry.
  class RealTexts {
   public:
    struct Entry {
      std::int32_t value;
      std::uint8_t length;  // 0: empty
      char text[27];
    };

    explicit RealTexts(std::int32_t q);
    // The entry holding the text of v * 2^-q; valid until the next call.
    const Entry &text(std::int32_t v);

   private:
    static constexpr std::size_t kEntries = 4096;
    double scale_;  // 2^-q
    std::vector<Entry> entries_;
  };

  void reserve(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) flush();
  }
  void put(char c) { buffer_[used_++] = c; }
  void putGroup(std::span<const std::int32_t> values, RealTexts &texts);
  void putHeaderGroup(const char *name);
  void putDoubles(std::span<const double> values);

  // The last double of one baseline column and its text: a settled loop's
  // baseline repeats its value from step to step.
  struct DoubleText {
    double value = 0.0;
    std::uint8_t length = 0;  // 0: empty
    char text[31];
  };

  OutputFile &out_;
  CsvLayout layout_;
  bool raw_;
  RealTexts outputTexts_, referenceTexts_, feedbackTexts_;
  std::vector<DoubleText> baselineTexts_;  // one per element when the layout has the baseline
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace korvalin::sim
