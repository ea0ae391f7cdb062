// Writes golden vectors from the block itself: the built module loaded by
// the engine as the host loads it, stepped over one scenario, its outputs
// and work vectors read back after every step.
//
//   target_golden_generator SCENARIO Q WIDTH STEPS SEED OUTPUT.h
//
// Scenarios (open loop; inputs drawn from SEED):
//   random           gains and limits in [-4, 4], inputs half anywhere in 32 bits, half near +-3.0
//   full-range       inputs anywhere in 32 bits, gains in [-4, 4]: every sum wraps now and then
//   wrap             Kp 1, Ki and Kd 1.5, inputs near the ends of the range: error, sum,
//                    integral term and derivative difference wrap at many steps
//   inverted-limits  OutLow 0.5 above OutHigh -0.5: the upper limit wins
//   example          the two-element example at q = 24 (Q, WIDTH and SEED are not read)
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "fixtures/example_q24.h"
#include "qmath/qmath.h"
#include "engine/model.h"
#include "tests/target/golden_header.h"

namespace {

using namespace korvalin;
using engine::PidParameters;

// The settings of one run. main fills them only after its range checks, and for the example
// scenario it has already replaced q and width by the fixture's own.
struct Scenario {
  std::string name;
  std::int32_t q;
  std::int32_t width;
  long steps;
  std::uint64_t seed;
};

// Keeps the low 32 bits. Going through uint32_t first drops the high half, so 0x80010000 becomes
// -2147418112.
std::int32_t word(std::uint64_t bits) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); }

// A uniform draw from -units to units in real terms, both ends included, as a stored integer. The
// bounds are 64-bit, and with units 3 they stay inside 32 bits even at q = 29, where they are
// +-1610612736, so word() changes nothing there.
std::int32_t nearUnits(std::mt19937_64 &random, std::int32_t q, std::int64_t units) {
  const std::int64_t unit = std::int64_t{1} << q;
  std::uniform_int_distribution<std::int64_t> near(-units * unit, units * unit);
  return word(static_cast<std::uint64_t>(near(random)));
}

// The fixed scenarios return without touching the generator, so their inputs start at the seed's
// first draw. The others use up six draws, and a braced list is evaluated left to right, so
// reordering these fields would change what a seed produces. The limits come from the same draw as
// the gains, so outLow may land above outHigh.
PidParameters parametersOf(const Scenario &s, std::mt19937_64 &random) {
  std::uniform_real_distribution<double> gain(-4.0, 4.0);
  if (s.name == "wrap") return PidParameters{1.0, 1.5, -0.25, 1.5, -127.0, 127.0};
  if (s.name == "inverted-limits") return PidParameters{0.5, 0.25, 0.125, 0.0625, 0.5, -0.5};
  if (s.name == "example") {
    const auto &p = testing::kExampleQ24Params;
    return PidParameters{p[0], p[1], p[2], p[3], p[4], p[5]};
  }
  return PidParameters{gain(random), gain(random), gain(random), gain(random), gain(random), gain(random)};
}

std::int32_t inputOf(const Scenario &s, std::mt19937_64 &random, std::size_t element, bool reference) {
  if (s.name == "example") {
    return reference ? testing::kExampleQ24Reference[element] : testing::kExampleQ24Feedback[element];
  }
  if (s.name == "full-range") return word(random());
  if (s.name == "wrap") {
    // The added offset is at most 0xFFFF: the first centre reaches exactly 0x7FFFFFFF, the second
    // spans 0x80010000 to 0x8001FFFF, and the third gives 0 to 65535. A reference from the first
    // less a feedback from the second is beyond the 32-bit range.
    const std::uint32_t centres[] = {0x7FFF0000u, 0x80010000u, 0u};
    return word(centres[random() % 3] + (random() & 0xFFFFu));
  }
  return random() % 2 == 0 ? word(random()) : nearUnits(random, s.q, 3);
}

// Narrowing to single comes first because it can change the stored integer: 0.1 at q = 29 gives
// 53687092, while the double scaled directly would truncate to 53687091.
std::int32_t blockConversion(double value, std::int32_t q) { return toQ(narrowToSingle(value), q); }

int run(const Scenario &s, const std::string &modulePath, const std::string &outputPath) {
  std::mt19937_64 random(s.seed);
  // Drawn before any input and from the same generator, so the order of these two stages is part
  // of what a seed reproduces.
  const PidParameters p = parametersOf(s, random);
  engine::BlockSpec spec;
  spec.path = "golden/PID";
  spec.dialogParams = engine::dialogParamsOf(p);
  spec.ports.fractionLength = s.q;
  spec.ports.inputDims = engine::DimensionRecord::vector(s.width);
  engine::Model model(modulePath, engine::Dispatch::Direct);
  const engine::BlockId block = model.addBlock(spec);
  if (const engine::Status status = model.initialize(); !status.ok()) {
    std::cerr << "target_golden_generator: the block did not start: " << status.message() << "\n";
    return 1;
  }
  testing::GoldenRun golden;
  golden.fractionLength = s.q;
  golden.width = static_cast<std::size_t>(s.width);
  // Worked out here from the same dialog values the block receives, not read back from it. The
  // order is the one the golden header's coefficient array has.
  golden.coefficients = {blockConversion(p.kp, s.q),     blockConversion(p.ki, s.q),
                         blockConversion(p.ksat, s.q),   blockConversion(p.kd, s.q),
                         blockConversion(p.outLow, s.q), blockConversion(p.outHigh, s.q)};
  std::ostringstream origin;
  // Seventeen significant digits identify a double exactly, so the parameters can be recovered
  // from the header's opening comment.
  origin.precision(17);
  origin << "scenario " << s.name << ", seed " << s.seed << ", Kp " << p.kp << ", Ki " << p.ki << ", Ksat "
         << p.ksat << ", Kd " << p.kd << ", OutLow " << p.outLow << ", OutHigh " << p.outHigh;
  golden.origin = origin.str();
  for (long step = 0; step < s.steps; ++step) {
    for (std::size_t i = 0; i < golden.width; ++i) {
      // Port 0 takes the reference and port 1 the feedback. Every element's inputs are set before
      // the step, reference drawn first; swapping the two lines would change the vectors of a
      // seeded run.
      model.inputSignal(block, 0)[i] = inputOf(s, random, i, true);
      model.inputSignal(block, 1)[i] = inputOf(s, random, i, false);
    }
    // A failed step returns before the output file is opened, so a header already at that path
    // stays as it was.
    if (const engine::Status status = model.step(); !status.ok()) {
      std::cerr << "target_golden_generator: step " << step << " failed: " << status.message() << "\n";
      return 1;
    }
    // Read after the step, so the work vectors hold the state that the next step starts from.
    // Pushing the elements in order within each step puts element i of a step at rows[step * width
    // + i].
    for (std::size_t i = 0; i < golden.width; ++i) {
      golden.rows.push_back({model.inputSignal(block, 0)[i], model.inputSignal(block, 1)[i],
                             model.outputSignal(block)[i], model.workVector(block, "PREV_OUT")[i],
                             model.workVector(block, "UI_REG3")[i], model.workVector(block, "UD_REG3")[i]});
    }
  }
  std::ofstream out(outputPath);
  testing::writeGoldenHeader(out, golden);
  // Closing first flushes the buffer, so the test below also catches a write that fails only at
  // the end, such as on a full disk.
  out.close();
  if (!out) {
    std::cerr << "target_golden_generator: cannot write " << outputPath << "\n";
    return 1;
  }
  return 0;
}

// Accepts a whole decimal number within [low, high]. strtoll reports overflow only through errno,
// which it never clears, hence the reset; the end pointer turns away an empty argument and
// trailing text such as "12x". The value is written even when the result is false.
bool parseNumber(const char *text, long long low, long long high, long long &value) {
  errno = 0;
  char *end = nullptr;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char **argv) {
  const char *usage = "usage: target_golden_generator SCENARIO Q WIDTH STEPS SEED OUTPUT.h\n"
                      "  SCENARIO: random, full-range, wrap, inverted-limits or example; Q 1..29\n";
  if (argc != 7) {
    std::cerr << usage;
    return 2;
  }
  Scenario s;
  s.name = argv[1];
  long long q = 0, width = 0, steps = 0, seed = 0;
  if (s.name != "random" && s.name != "full-range" && s.name != "wrap" && s.name != "inverted-limits" &&
      s.name != "example") {
    std::cerr << "target_golden_generator: unknown scenario '" << s.name << "'\n" << usage;
    return 2;
  }
  // All four numbers have to parse, for the example scenario too. These bounds also let the
  // narrowing casts below keep every value.
  if (!parseNumber(argv[2], 1, 29, q) || !parseNumber(argv[3], 1, 4096, width) ||
      !parseNumber(argv[4], 1, 1000000, steps) || !parseNumber(argv[5], 0, INT64_MAX, seed)) {
    std::cerr << "target_golden_generator: Q must be 1..29, WIDTH 1..4096, STEPS 1..1000000, SEED >= 0\n"
              << usage;
    return 2;
  }
  if (s.name == "example") {
    q = testing::kExampleQ24FractionLength;
    width = static_cast<long long>(testing::kExampleQ24Elements);
  }
  s.q = static_cast<std::int32_t>(q);
  s.width = static_cast<std::int32_t>(width);
  s.steps = static_cast<long>(steps);
  s.seed = static_cast<std::uint64_t>(seed);
  return run(s, KORVALIN_MODULE_PATH, argv[6]);
}
