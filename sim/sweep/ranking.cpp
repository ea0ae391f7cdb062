// The best runs by a metric, and the fraction-length advice.
#include "sim/sweep/ranking.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sim/text/number_text.h"

namespace korvalin::sim::sweep {

// Orders runs by a metric, prints the best of them as an aligned table, and derives advice on the
// fraction length. rankOrder sorts positions and leaves the runs where they are; rankingText looks
// each row up through those positions. The advice ignores that order: adviseFractionLength groups
// the runs by fraction length, and adviceText words its result. Both paths read the same RunFacts,
// where a NaN metric means the run has no value.
std::vector<std::size_t> rankOrder(const std::vector<RankedRun> &runs, Metric metric) {
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t m = static_cast<std::size_t>(metric);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const RunFacts &x = runs[a].facts;
    const RunFacts &y = runs[b].facts;
    if (x.wrapped != y.wrapped) return x.wrapped < y.wrapped;
    // NaN has to be settled before the values are compared. It compares false with everything, so
    // it would seem equal to every number and the sort would lose the consistent order it
    // requires.
    const bool xHas = !std::isnan(x.metrics[m]);
    const bool yHas = !std::isnan(y.metrics[m]);
    if (xHas != yHas) return xHas;
    if (xHas && x.metrics[m] != y.metrics[m]) return x.metrics[m] < y.metrics[m];
    return runs[a].run < runs[b].run;
  });
  return order;
}

namespace {

std::string padded(const std::string &text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

}  // namespace

std::string rankingText(const Grid &grid, const std::vector<RankedRun> &runs, Metric metric, std::uint64_t top) {
  const std::vector<std::size_t> order = rankOrder(runs, metric);
  // The minimum is taken in 64 bits before narrowing, so a top beyond the number of runs shows
  // them all.
  const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(top, order.size()));
  const std::vector<std::size_t> swept = grid.sweptAxes();
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> header{"rank", "run"};
  for (const std::size_t k : swept) header.push_back(grid.axes()[k].column);
  header.push_back(std::string(metricName(metric).column));
  // The flag column has an empty heading, which gives the header as many cells as the rows; the
  // width loop indexes by cell.
  header.push_back("");
  table.push_back(header);
  for (std::size_t i = 0; i < shown; ++i) {
    const RankedRun &ranked = runs[order[i]];
    const std::vector<std::size_t> at = grid.coordinatesOf(ranked.run);
    std::vector<std::string> row{std::to_string(i + 1), std::to_string(ranked.run)};
    for (const std::size_t k : swept) row.push_back(grid.axes()[k].values[at[k]].text);
    const double value = ranked.facts.metrics[static_cast<std::size_t>(metric)];
    row.push_back(std::isnan(value) ? "none" : shortestText(value));
    row.push_back(ranked.facts.wrapped ? "WRAPPED" : "");
    table.push_back(row);
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto &row : table)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  std::string text = "korvalin-sim sweep: the best " + std::to_string(shown) + " of " + std::to_string(runs.size()) +
                     " runs by " + std::string(metricName(metric).option) +
                     " (lower is better; runs where anything wrapped come last, flagged WRAPPED):\n";
  for (const auto &row : table) {
    std::string line;
    // The last cell is left out of the padding and added only when it holds a flag, so other lines
    // end without trailing spaces.
    for (std::size_t c = 0; c + 1 < row.size(); ++c) line += "  " + padded(row[c], widths[c]);
    if (!row.back().empty()) line += "  " + row.back();
    text += line + "\n";
  }
  return text;
}

// Works in two passes: the first merges all runs of a fraction length into one entry, the second
// picks among the entries. One wrapped run rules out its whole fraction length.
FractionLengthAdvice adviseFractionLength(const std::vector<RankedRun> &runs) {
  struct PerQ {
    bool wrapped = false;
    std::optional<double> floatError;
  };
  std::map<std::int32_t, PerQ> byQ;
  const std::size_t floatError = static_cast<std::size_t>(Metric::FloatErrorLsb);
  for (const RankedRun &ranked : runs) {
    PerQ &q = byQ[ranked.facts.fractionLength];
    q.wrapped = q.wrapped || ranked.facts.wrapped != 0;
    const double error = ranked.facts.metrics[floatError];
    // Runs without a float baseline hold NaN here and are passed over, so floatError stays empty
    // if no run at this fraction length has one.
    if (!std::isnan(error) && (!q.floatError || error > *q.floatError)) q.floatError = error;
  }
  FractionLengthAdvice advice;
  // The map is sorted by fraction length, so its two ends are the lowest and highest tried.
  if (!byQ.empty()) {
    advice.lowestTried = byQ.begin()->first;
    advice.highestTried = byQ.rbegin()->first;
  }
  // Keys come in ascending order and later ones overwrite earlier ones, so the largest unwrapped
  // length remains. If 12 and 16 are free of wraps and 14 is not, the result is 16.
  for (const auto &[q, facts] : byQ) {
    if (facts.wrapped) continue;
    advice.fractionLength = q;
    advice.floatErrorLsb = facts.floatError;
  }
  return advice;
}

std::string adviceText(const FractionLengthAdvice &advice, bool wholeGrid) {
  const std::string runs = wholeGrid ? "no run of the grid" : "no run of this shard";
  if (!advice.fractionLength) {
    std::string tried = "Q";
    tried += std::to_string(advice.lowestTried);
    if (advice.lowestTried != advice.highestTried) {
      tried += " to Q";
      tried += std::to_string(advice.highestTried);
    }
    return "korvalin-sim sweep: fraction-length advice: some run wrapped at every fraction length tried (" + tried +
           "); smaller fraction lengths, gains or limits avoid it. It covers the signals of these runs only.\n";
  }
  const std::int32_t q = *advice.fractionLength;
  std::string text = "korvalin-sim sweep: fraction-length advice: Q" + std::to_string(q) +
                     " is the largest fraction length at which " + runs + " wrapped";
  if (advice.floatErrorLsb) {
    // One LSB at Qq is 2^-q, so ldexp with -q converts to real units: 3 LSB at Q8 is 3/256 =
    // 0.01171875.
    text += "; there the largest difference from the float baseline is " + shortestText(*advice.floatErrorLsb) +
            " LSB (" + shortestText(std::ldexp(*advice.floatErrorLsb, -q)) + " in real units)";
  } else {
    text += " (--compare-float adds the float error it gives)";
  }
  return text + ". It covers the signals of these runs only.\n";
}

}  // namespace korvalin::sim::sweep
