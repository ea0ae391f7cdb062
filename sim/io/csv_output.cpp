// The results as CSV, formatted with std::to_chars into one large buffer.
#include "sim/io/csv_output.h"
#include "sim/text/q_format.h"

#include <charconv>
#include <cmath>
#include <cstring>


namespace korvalin::sim {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// Room for any one value and its separator: a shortest double is at most 24
// characters, an int64 at most 20.
constexpr std::size_t kMaxFieldBytes = 32;

}  // namespace

CsvResultWriter::RealTexts::RealTexts(std::int32_t q) : scale_(qToReal(1, q)), entries_(kEntries, Entry{0, 0, {}}) {}

const CsvResultWriter::RealTexts::Entry &CsvResultWriter::RealTexts::text(std::int32_t v) {
  // Fibonacci hashing: the top bits of v times 2^32 / phi spread nearby values.
  const std::uint32_t hash = static_cast<std::uint32_t>(v) * 2654435769u;
  Entry &entry = entries_[hash >> 20];
  static_assert(kEntries == std::size_t{1} << 12, "the hash keeps 12 bits");
  if (entry.length == 0 || entry.value != v) {
    // v * 2^-q is exact for every fraction length the block accepts (a
    // 31-bit integer times a power of two within the normal range), and the
    // shortest text that reads back as that double converts back to v exactly.
    const char *end = std::to_chars(entry.text, entry.text + sizeof entry.text, static_cast<double>(v) * scale_).ptr;
    entry.length = static_cast<std::uint8_t>(end - entry.text);
    entry.value = v;
  }
  return entry;
}

CsvResultWriter::CsvResultWriter(OutputFile &out, const CsvLayout &layout, bool raw, std::int32_t outputQ,
                                 std::int32_t referenceQ, std::int32_t feedbackQ)
    : out_(out),
      layout_(layout),
      raw_(raw),
      outputTexts_(outputQ),
      referenceTexts_(referenceQ),
      feedbackTexts_(feedbackQ),
      baselineTexts_(layout.baseline ? layout.width : 0),
      buffer_(kBufferBytes) {}

void CsvResultWriter::flush() {
  out_.write(buffer_.data(), used_);
  used_ = 0;
}

void CsvResultWriter::putHeaderGroup(const char *name) {
  for (std::size_t i = 0; i < layout_.width; ++i) {
    reserve(kMaxFieldBytes);
    put(',');
    const std::size_t length = std::strlen(name);
    std::memcpy(buffer_.data() + used_, name, length);
    used_ += length;
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), i).ptr - buffer_.data());
  }
}

void CsvResultWriter::writeHeader() {
  reserve(kMaxFieldBytes);
  std::memcpy(buffer_.data() + used_, "step", 4);
  used_ += 4;
  if (!layout_.timeName.empty()) {
    put(',');
    // "t" or "time": within the field room reserved.
    std::memcpy(buffer_.data() + used_, layout_.timeName.data(), layout_.timeName.size());
    used_ += layout_.timeName.size();
  }
  putHeaderGroup("y");
  if (layout_.state) {
    putHeaderGroup("prev");
    putHeaderGroup("ui");
    putHeaderGroup("ud");
  }
  if (layout_.signals) {
    putHeaderGroup("r");
    putHeaderGroup("fb");
  }
  if (layout_.baseline) putHeaderGroup("yf");
  reserve(1);
  put('\n');
}

void CsvResultWriter::putGroup(std::span<const std::int32_t> values, RealTexts &texts) {
  for (std::size_t i = 0; i < layout_.width; ++i) {
    reserve(kMaxFieldBytes);
    put(',');
    char *const at = buffer_.data() + used_;
    if (raw_) {
      used_ = static_cast<std::size_t>(std::to_chars(at, at + kMaxFieldBytes, values[i]).ptr - buffer_.data());
      continue;
    }
    // The whole text array: a copy of fixed size compiles to a few moves,
    // and the room reserved for the field covers it.
    const RealTexts::Entry &entry = texts.text(values[i]);
    static_assert(sizeof entry.text <= kMaxFieldBytes - 1, "the reserve must cover the copy");
    std::memcpy(at, entry.text, sizeof entry.text);
    used_ += entry.length;
  }
}

void CsvResultWriter::putDoubles(std::span<const double> values) {
  for (std::size_t i = 0; i < layout_.width; ++i) {
    reserve(kMaxFieldBytes);
    put(',');
    // A diverged baseline's infinity or NaN is an empty field, as a value that is not there.
    if (!std::isfinite(values[i])) continue;
    DoubleText &cached = baselineTexts_[i];
    // Compared by their bits: 0.0 and -0.0 print differently, and a NaN
    // equals nothing.
    if (cached.length == 0 || std::memcmp(&cached.value, &values[i], sizeof(double)) != 0) {
      const char *end = std::to_chars(cached.text, cached.text + sizeof cached.text, values[i]).ptr;
      cached.length = static_cast<std::uint8_t>(end - cached.text);
      cached.value = values[i];
    }
    static_assert(sizeof cached.text <= kMaxFieldBytes - 1, "the reserve must cover the copy");
    std::memcpy(buffer_.data() + used_, cached.text, sizeof cached.text);
    used_ += cached.length;
  }
}

void CsvResultWriter::writeRow(const StepRecord &record) {
  reserve(kMaxFieldBytes);
  used_ = static_cast<std::size_t>(
      std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), record.step).ptr - buffer_.data());
  if (!layout_.timeName.empty()) {
    reserve(kMaxFieldBytes);
    put(',');
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), record.time).ptr - buffer_.data());
  }
  putGroup(record.y, outputTexts_);
  if (layout_.state) {
    putGroup(record.prev, outputTexts_);
    putGroup(record.ui, outputTexts_);
    putGroup(record.ud, outputTexts_);
  }
  if (layout_.signals) {
    putGroup(record.r, referenceTexts_);
    putGroup(record.fb, feedbackTexts_);
  }
  if (layout_.baseline) putDoubles(record.yf);
  reserve(1);
  put('\n');
}

}  // namespace korvalin::sim
