// A run of the block as a golden header for the replay harness of the
// portable C step (target/harness/): a plain C header of integer literals,
// the same on every byte order, with what made the run in its opening
// comment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvalin::sim {

// One step of one element: the inputs as the block saw them and what it
// left after the step.
struct GoldenRow {
  std::int32_t r, fb, y, prev, ui, ud;
};

struct GoldenRun {
  std::int32_t fractionLength = 24;
  std::size_t width = 1;
  // kp, ki, ksat, kd, out_low, out_high as stored integers at the fraction length.
  std::array<std::int32_t, 6> coefficients{};
  // Steps first: rows[step * width + element].
  std::vector<GoldenRow> rows;
  // What made the run, for the opening comment (one line).
  std::string origin;
};

// The bytes the vectors take in a target's memory: six int32 per row and
// the six coefficients.
inline std::uint64_t goldenTargetBytes(std::uint64_t rows) { return (rows + 1) * 6 * sizeof(std::int32_t); }

// The header: KORVALIN_GOLDEN_Q, _WIDTH and _STEPS, korvalin_golden_coefficients[6]
// and korvalin_golden_rows[steps * width][6] (r, fb, y, prev, ui, ud).
std::string goldenHeaderText(const GoldenRun &run);

// The run a golden header holds, as goldenHeaderText writes it (the origin
// is not read). Throws UsageError naming FILE:LINE:COLUMN (file: the name
// for messages) for anything else.
GoldenRun parseGoldenHeader(const std::string &text, const std::string &file);

}  // namespace korvalin::sim
