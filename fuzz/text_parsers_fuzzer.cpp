// Fuzz target text_parsers: the simulator's text parsers below its command
// lines, in process and without a module: numbers, lists, ranges and
// intervals of swept values, --shard, plant, disturbance, noise and
// converter specs, the words of a scenario line, CSV headers and CSV rows,
// and the quoting of outside text in messages. The command lines that hold
// them are the command_lines target's.
//
// Every fault must end in a UsageError whose message is short and shows as
// it is on a terminal (the simulator's own rule, sim::isPrintableText, on
// each line); no other exception may escape. What a parser accepts is
// checked against what the rest of the program relies on, and numbers
// against a model of their grammar written here.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "fuzz/support/sim_checks.h"
#include "fuzz/support/text_pieces.h"
#include "sim/design/scenarios.h"
#include "sim/io/csv_input.h"
#include "sim/run/options.h"
#include "sim/scenario/disturbance.h"
#include "sim/scenario/plants.h"
#include "sim/scenario/sensor.h"
#include "sim/sweep/grid_values.h"
#include "sim/sweep/sampling.h"
#include "sim/sweep/shard.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::fuzz {
namespace {

// The CSV file of the row parser and of a disturbance's table.
std::string csvPath;

const std::vector<std::string_view> kNumberWords = {
    "0", "1", "9", "-", "+", ".", "e", "E", "e-", "e+", "5", "00", "1e308", "1e309", "4.9e-324", "2.5e-324",
    "1e-400", "2147483647", "2147483648", "-2147483648", "9223372036854775807", "9223372036854775808",
    "18446744073709551616", "0x", "inf", "nan", "infinity", "123456789012345678901234567890", "0.1", "3"};

// ---- Numbers ------------------------------------------------------------------------

// The integer grammar written out: an optional '+' or '-', then digits;
// none when the value leaves [low, high].
std::optional<std::int64_t> integerModel(std::string_view text, std::int64_t low, std::int64_t high) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  __int128 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > (static_cast<__int128>(1) << 64)) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

void fuzzNumbers(ByteReader &in) {
  const std::string text = composedText(in, kNumberWords);
  trace("number text '%s'", text.c_str());

  const std::optional<std::int32_t> i32 = sim::parseInt32(text);
  const std::optional<std::int64_t> i32Model = integerModel(text, INT32_MIN, INT32_MAX);
  if (i32.has_value() != i32Model.has_value() || (i32 && *i32 != *i32Model)) {
    invariantBroken("parseInt32 disagrees with the integer grammar", text);
  }
  const std::optional<std::int64_t> i64 = sim::parseInt64(text);
  const std::optional<std::int64_t> i64Model = integerModel(text, INT64_MIN, INT64_MAX);
  if (i64.has_value() != i64Model.has_value() || (i64 && *i64 != *i64Model)) {
    invariantBroken("parseInt64 disagrees with the integer grammar", text);
  }

  const std::optional<double> real = sim::parseFiniteReal(text);
  if (real) {
    if (!std::isfinite(*real)) invariantBroken("parseFiniteReal gave a value that is not finite", text);
    // What it accepts is a decimal number that strtod reads whole, to the
    // same value (a value too small for a double as a zero of its sign).
    if (text.empty() || text.find_first_of(" \t\n\r\f\vxXpP") != std::string::npos) {
      invariantBroken("parseFiniteReal accepted a text that is not a plain decimal number", text);
    }
    char *end = nullptr;
    const double reference = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) invariantBroken("parseFiniteReal accepted what strtod does not read", text);
    const double expected = std::isfinite(reference) ? reference : std::nan("");
    if (std::memcmp(&expected, &*real, sizeof expected) != 0 && !(expected == 0.0 && *real == 0.0 &&
                                                                  std::signbit(expected) == std::signbit(*real))) {
      invariantBroken("parseFiniteReal and strtod read a text differently", text);
    }
  }
  // The shortest text of any double reads back as that very double.
  const double any = in.interestingDouble();
  if (std::isfinite(any)) {
    const std::optional<double> back = sim::parseFiniteReal(sim::shortestText(any));
    if (!back || std::memcmp(&*back, &any, sizeof any) != 0) {
      invariantBroken("a shortest text does not read back as its double", sim::shortestText(any));
    }
  }
}

// ---- Swept values, shards, plants ---------------------------------------------------

const std::vector<std::string_view> kGridWords = {
    "0", "1", "2", "9", "-", "+", ".", "e", "e-", ",", ":", ":", ",", "0.1", "0.5", "1e308", "1e-300", "-1",
    "1000000", "999999", "123456789012345678", "1234567890123456789", "9223372036854775807", "2147483647",
    "-2147483648", "e400", "e-400", "00", "5", "1e", "nan", "inf"};

void fuzzGridValues(ByteReader &in) {
  const bool integers = in.flag();
  const std::string text = composedText(in, kGridWords, 10);
  trace("%s values '%s'", integers ? "integer" : "real", text.c_str());
  std::vector<sim::sweep::GridValue> values;
  std::int64_t low = INT64_MIN;
  std::int64_t high = INT64_MAX;
  if (integers) {
    static constexpr std::int64_t kBounds[][2] = {{INT32_MIN, INT32_MAX}, {1, INT32_MAX}, {0, 0}, {-5, 5}};
    const auto &bounds = kBounds[in.pick(std::size(kBounds))];
    low = bounds[0];
    high = bounds[1];
    if (!accepted("integer values", [&] { values = sim::sweep::parseIntegerValues("--width", text, low, high, "a width"); })) return;
  } else if (!accepted("real values", [&] { values = sim::sweep::parseRealValues("--kp", text); })) {
    return;
  }
  if (values.empty() || values.size() > sim::sweep::kMaxAxisValues) invariantBroken("an accepted list of no values or too many", text);
  for (const sim::sweep::GridValue &value : values) {
    const std::optional<double> back = sim::parseFiniteReal(value.text);
    if (!back || *back != value.value) invariantBroken("a grid value whose text is not its value", value.text);
    if (integers && (value.value != std::trunc(value.value) || value.value < static_cast<double>(low) ||
                     value.value > static_cast<double>(high))) {
      invariantBroken("an integer grid value outside its bounds", value.text);
    }
  }
  // A single range counts from START towards STOP without passing it.
  if (text.find(',') == std::string::npos && values.size() > 1) {
    const bool rising = values[1].value > values[0].value;
    for (std::size_t k = 1; k < values.size(); ++k) {
      if ((values[k].value > values[k - 1].value) != rising || values[k].value == values[k - 1].value) {
        invariantBroken("a range that is not strictly monotonic", text);
      }
    }
  }
}

void fuzzShard(ByteReader &in) {
  const std::string text = composedText(in, {"1", "2", "3", "0", "/", "-", "+", "9223372036854775807",
                                             "9223372036854775808", "18446744073709551615", " "});
  trace("shard '%s'", text.c_str());
  sim::sweep::Shard shard;
  if (!accepted("shard", [&] { shard = sim::sweep::parseShard(text); })) return;
  if (shard.index < 1 || shard.index > shard.count) invariantBroken("a shard K/N with K outside 1 to N", text);
  // The slices tile the grid: each starts where the one before ends, the
  // first at 0 and the last at the end, sizes differing by one at most.
  static constexpr std::uint64_t kRuns[] = {0, 1, 2, 7, 1000000, std::uint64_t{1} << 63, UINT64_MAX};
  const std::uint64_t runs = in.pick(4) == 0 ? in.u64() : kRuns[in.pick(std::size(kRuns))];
  const sim::sweep::RunRange range = sim::sweep::shardRuns(shard, runs);
  const unsigned __int128 low = runs / shard.count;
  if (range.first > range.end || range.end > runs || range.size() < low || range.size() > low + 1) {
    invariantBroken("a shard's slice out of place", text);
  }
  if (shard.index < shard.count && sim::sweep::shardRuns({shard.index + 1, shard.count}, runs).first != range.end) {
    invariantBroken("two neighbouring shards that do not meet", text);
  }
  if ((shard.index == 1 && range.first != 0) || (shard.index == shard.count && range.end != runs)) {
    invariantBroken("the shards do not cover the grid", text);
  }
}

const std::vector<std::string_view> kPlantWords = {
    "first-order", "second-order", ":", "gain", "tau", "wn", "zeta", "=", ",", "1", "0", "0.5", "-1", "10",
    "1e12", "1e13", "3.141592653589793", "3.1415926535897936", "1000", "1000.0000000001", "0.9999999999999999",
    "1e-300", "4.9e-324", "-0", "nan", "inf", "1e308", "first-order:gain=1,tau=10",
    "second-order:gain=1,wn=0.5,zeta=0.7", "tf", "ctf", "num", "den", "ts", "delay", "[", "]", " ", "[1 -0.5]",
    "[0.5 0.2]", "[1 0 0 0 0 0 0 0 0 0 0]", "[1 2 3 4 5 6 7 8 9 10 11 12]", "1000000", "1000001", "1e3", "0.001",
    "tf:num=[0.5],den=[1 -0.5]", "ctf:num=[1],den=[1 1],ts=0.1", ",delay=3"};

void fuzzPlant(ByteReader &in) {
  const std::string text = composedText(in, kPlantWords, 14);
  trace("plant '%s'", text.c_str());
  std::string fault;
  const std::optional<sim::PlantSpec> plant = sim::parsePlantSpec(text, fault);
  if (!plant) {
    trace("plant fault: %s", fault.c_str());
    expectPlainMessage("--plant: " + fault);
    return;
  }
  // The same for every input, and made by building the whole command-line
  // table: made once.
  static const sim::SimOptions defaults = sim::defaultOptions();
  sim::SimOptions options = defaults;
  options.plant = *plant;
  expectSaneOptions(options);
}

// ---- CSV ----------------------------------------------------------------------------

const std::vector<std::string_view> kHeaderWords = {
    "r", "fb", "r0", "fb0", "r1", "fb1", "r2", "fb2", "t", "time", ",", ",", " ", "\t", "r00", "r-1", "r+1",
    "r32767", "fb32767", "r2147483647", "r2147483648", "R0", "fb01", "\xEF\xBB\xBF", "tt", "\r", "\x1b"};
const std::vector<std::string_view> kFieldWords = {
    "0", "1", "-1", "0.5", "+2", "1e-400", "1e400", "nan", "inf", "", " 3 ", "2147483647", "-2147483648",
    "2147483648", "127.99999994", "0x10", ",", ",", "\t", "\n", "\r\n", "\x1b", "1e-320", "-0"};

void expectLocated(const sim::UsageError &error, const std::string &file, std::int64_t line, std::size_t maxColumn) {
  const std::string message = error.what();
  const std::string prefix = file + ":" + (line > 0 ? std::to_string(line) + ":" : "");
  if (message.rfind(prefix, 0) != 0) invariantBroken("a CSV fault without its file and line", message);
  const char *at = message.c_str() + prefix.size();
  if (line <= 0) {
    while (*at >= '0' && *at <= '9') ++at;
    if (*at++ != ':') invariantBroken("a CSV fault without its line", message);
  }
  char *end = nullptr;
  const unsigned long long column = std::strtoull(at, &end, 10);
  if (end == at || std::strncmp(end, ": ", 2) != 0 || column < 1 || column > maxColumn) {
    invariantBroken("a CSV fault without a column within the line", message);
  }
}

void fuzzCsvHeader(ByteReader &in) {
  const std::string line = composedText(in, kHeaderWords, 24);
  trace("header '%s'", line.c_str());
  sim::CsvHeader header;
  try {
    header = sim::parseCsvHeader(line, "input.csv", 1);
  } catch (const sim::UsageError &error) {
    trace("header fault: %s", error.what());
    expectPlainMessage(error.what());
    expectLocated(error, "input.csv", 1, line.size() + 1);
    return;
  }
  // Every element 0 to width-1 has one r and one fb column, and nothing else is there.
  const std::size_t times = header.timeColumn ? 1 : 0;
  if (header.width < 1 || header.columns.size() != 2 * static_cast<std::size_t>(header.width) + times) {
    invariantBroken("a header whose columns do not pair up into its width", line);
  }
  std::vector<unsigned char> seen(2 * static_cast<std::size_t>(header.width), 0);
  for (std::size_t i = 0; i < header.columns.size(); ++i) {
    const sim::CsvColumn &column = header.columns[i];
    if (column.time) {
      if (header.timeColumn != i) invariantBroken("a time column the header does not point to", line);
      continue;
    }
    if (column.element < 0 || column.element >= header.width) invariantBroken("a column beyond the header's width", line);
    unsigned char &mark = seen[2 * static_cast<std::size_t>(column.element) + (column.feedback ? 1 : 0)];
    if (mark++ != 0) invariantBroken("a column named twice passed the header", line);
  }
}

void fuzzCsvRows(ByteReader &in) {
  static constexpr std::string_view kHeaders[] = {"r,fb", "r0,fb0", "fb0,r0,r1,fb1", "t,r,fb", "r0,time,fb0", ""};
  const bool raw = in.flag();
  static constexpr std::int32_t kFractionLengths[] = {24, 0, 1, 29, 30, 31, 32, -1, -30, 1000, -1000, INT32_MIN};
  const std::int32_t referenceQ = kFractionLengths[in.pick(std::size(kFractionLengths))];
  const std::int32_t feedbackQ = in.flag() ? referenceQ : kFractionLengths[in.pick(std::size(kFractionLengths))];
  std::string csv(kHeaders[in.pick(std::size(kHeaders))]);
  csv += in.flag() ? "\n" : "\r\n";
  csv += composedText(in, kFieldWords, 40);
  trace("CSV (%s, Q%d and Q%d):\n%s", raw ? "raw" : "real", referenceQ, feedbackQ, csv.c_str());
  writeFile(csvPath, csv);
  try {
    sim::CsvSignalReader reader(csvPath, raw);
    reader.setFractionLengths(referenceQ, feedbackQ);
    const auto width = static_cast<std::size_t>(reader.width());
    // Exactly as long as the header says, so a write past them is seen.
    std::unique_ptr<std::int32_t[]> r(new std::int32_t[width]);
    std::unique_ptr<std::int32_t[]> fb(new std::int32_t[width]);
    while (reader.next({r.get(), width}, {fb.get(), width})) {
      if (!std::isfinite(reader.time())) invariantBroken("a row time that is not finite");
    }
  } catch (const sim::UsageError &error) {
    trace("CSV fault: %s", error.what());
    expectPlainMessage(error.what());
    expectLocated(error, csvPath, 0, csv.size() + 1);
  } catch (const std::exception &error) {
    invariantBroken("an exception other than a usage fault left the CSV reader", error.what());
  }
}

// ---- Disturbances, sensors, intervals, scenarios --------------------------------------

const std::vector<std::string_view> kSpecWords = {
    "step", "ramp", "sine", "csv", "gaussian", "uniform", ":", "@", ",", "1", "0", "-1", "0.5", "10", "1e308",
    "-1e308", "1e-320", "9223372036854775807", "9223372036854775808", "-5", "nan", "inf", "12", "32", "33", "0",
    "1", "-1:1", "1:-1", "1:1", "16:0:5", "..", "...", ".", "1..2", "2..1", "0..1e308", "-1e308..1e308"};

// A disturbance's csv file is always this process's CSV file, of the
// input's bytes: nothing else is read.
void fuzzDisturbance(ByteReader &in) {
  std::string text = composedText(in, kSpecWords, 10);
  if (text.rfind("csv:", 0) == 0 || text == "csv") {
    writeFile(csvPath, in.flag() ? "d\n1\n2\n" : in.flag() ? "d0,d1\n1,2\n" : composedText(in, kFieldWords, 20));
    text = "csv:" + csvPath;
  }
  trace("disturbance '%s'", text.c_str());
  std::string fault;
  std::optional<sim::DisturbanceSpec> spec;
  if (!accepted("disturbance", [&] { spec = sim::parseDisturbanceSpec(text, fault); })) return;
  if (!spec) {
    trace("disturbance fault: %s", fault.c_str());
    expectPlainMessage("--disturbance: " + fault);
    return;
  }
  if (!std::isfinite(spec->size) || !std::isfinite(spec->period) || !(spec->period > 0.0) || spec->start < 0) {
    invariantBroken("a disturbance out of range passed the parser", text);
  }
  if (spec->table) return;
  for (const std::int64_t k : {std::int64_t{0}, std::int64_t{1}, std::int64_t{999}}) {
    if (!std::isfinite(sim::disturbanceAt({*spec}, k, 0))) invariantBroken("a disturbance that is not finite", text);
  }
}

void fuzzSensor(ByteReader &in) {
  const bool adc = in.flag();
  const std::string text = composedText(in, kSpecWords, 10);
  trace("%s '%s'", adc ? "adc" : "noise", text.c_str());
  std::string fault;
  if (adc) {
    const std::optional<sim::AdcSpec> spec = sim::parseAdcSpec(text, fault);
    if (!spec) return expectPlainMessage("--adc: " + fault);
    if (spec->bits < 1 || spec->bits > sim::kMaxAdcBits || !std::isfinite(spec->low) || !std::isfinite(spec->high) ||
        !(spec->low < spec->high)) {
      invariantBroken("a converter out of range passed the parser", text);
    }
    const double x = in.interestingDouble();
    const double y = sim::converted(*spec, x);
    if (!std::isnan(x) && !(y >= spec->low && y <= spec->high)) invariantBroken("a converted value beyond the converter's range", text);
    return;
  }
  const std::optional<sim::NoiseSpec> spec = sim::parseNoiseSpec(text, fault);
  if (!spec) return expectPlainMessage("--noise: " + fault);
  if (!std::isfinite(spec->size) || spec->size < 0.0) invariantBroken("a noise size out of range passed the parser", text);
  // A sample may overflow to an infinity when SIGMA is near the largest
  // double (the feedback then stops at the end of its range), never NaN.
  if (std::isnan(sim::noiseSample(*spec, in.u64(), in.u32(), in.u8()))) invariantBroken("a noise sample that is not a number", text);
}

void fuzzInterval(ByteReader &in) {
  const std::string text = composedText(in, kSpecWords, 8);
  trace("interval '%s'", text.c_str());
  std::optional<sim::sweep::Interval> interval;
  if (!accepted("interval", [&] { interval = sim::sweep::parseInterval("--kp", text); }) || !interval) return;
  if (!std::isfinite(interval->low) || !std::isfinite(interval->high) || !(interval->low < interval->high)) {
    invariantBroken("an interval that is not LOW < HIGH passed the parser", text);
  }
}

void fuzzScenarioWords(ByteReader &in) {
  const std::string line = composedText(in, {"--kp", "1", " ", "  ", "'", "\"", "\\", "#", "a b", "'a b'", "\"x\\\"y\"",
                                             "\t", "--plant", "first-order:gain=1,tau=10"}, 16);
  trace("scenario line '%s'", line.c_str());
  accepted("scenario words", [&] { sim::design::scenarioWords(line); });
}

// ---- Quoting ------------------------------------------------------------------------

void fuzzQuoting(ByteReader &in) {
  const std::string text = in.flag() ? composedText(in, kArgumentValues, 20) : in.text(255);
  const std::string quoted = sim::quotedInput(text);
  const std::string message = sim::printableMessage(text);
  if (!sim::isPrintableText(quoted) || !sim::isPrintableText(message)) {
    invariantBroken("quoted outside text that a terminal would act on", quoted);
  }
  // At most four bytes for each shown character, and the quotes and "...".
  if (quoted.size() > 4 * sim::kQuotedCharacters + 5 || message.size() > 4 * sim::kMessageCharacters + 3) {
    invariantBroken("a quoted text longer than its bound", quoted);
  }
  // Text that shows as it is and holds no quote or backslash is kept.
  if (sim::isPrintableText(text) && text.find_first_of("'\\") == std::string::npos &&
      text.size() <= sim::kQuotedCharacters && quoted != "'" + text + "'") {
    invariantBroken("printable text changed by quoting", quoted);
  }
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  korvalin::fuzz::csvPath = korvalin::fuzz::workDirectory() + "/input.csv";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace korvalin::fuzz;
  ByteReader in(data, size);
  switch (in.pick(11)) {
    case 0: fuzzNumbers(in); break;
    case 1: fuzzQuoting(in); break;
    case 2: fuzzScenarioWords(in); break;
    case 3: fuzzGridValues(in); break;
    case 4: fuzzShard(in); break;
    case 5: fuzzPlant(in); break;
    case 6: fuzzCsvHeader(in); break;
    case 7: fuzzCsvRows(in); break;
    case 8: fuzzDisturbance(in); break;
    case 9: fuzzSensor(in); break;
    default: fuzzInterval(in); break;
  }
  return 0;
}
