// The run's record as readable tables.
#include "sim/report/summary_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sim/analysis/effective_parameters.h"
#include "sim/analysis/headroom.h"
#include "sim/text/number_text.h"
#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

// Columns sized to their widest cell; the first `left` columns (names)
// left-aligned, the others right-aligned, as numbers read best.
class Table {
 public:
  explicit Table(std::vector<std::string> header, std::size_t left = 1) : left_(left) {
    rows_.push_back(std::move(header));
  }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  std::string text() const {
    std::vector<std::size_t> widths;
    for (const auto &row : rows_) {
      widths.resize(std::max(widths.size(), row.size()));
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::string out;
    for (const auto &row : rows_) {
      std::string line = "  ";
      for (std::size_t c = 0; c < row.size(); ++c) {
        const std::string pad(widths[c] - row[c].size(), ' ');
        line += c < left_ ? row[c] + pad : pad + row[c];
        if (c + 1 < row.size()) line += "  ";
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    return out;
  }

 private:
  std::size_t left_;
  std::vector<std::vector<std::string>> rows_;
};

// Eight significant digits: enough to compare, short enough to read.
std::string number(double value) {
  if (value == 0.0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.8g", value);
  return text;
}

std::string count(std::int64_t value) { return std::to_string(value); }
std::string stepOrDash(std::int64_t value) { return value < 0 ? "-" : std::to_string(value); }
std::string optionalSteps(const std::optional<double> &value) { return value ? number(*value) : "never"; }

std::string parametersTable(const RunResult &r) {
  Table table({"parameter", "given", "Q value", "real value", "quantisation error", "note"});
  for (const EffectiveParameter &p : r.parameters) {
    const std::string note = p.wraps ? "wraps: outside the Q range" : (p.vanishes ? "lost: converts to 0" : "");
    table.add({p.name + " (" + p.option + ")", shortestText(p.given), std::to_string(p.value), shortestText(p.real),
               number(p.error), note});
  }
  return "Effective parameters at Q" + std::to_string(r.fractionLength) + " (range " + qRangeText(r.fractionLength) +
         ", LSB " + shortestText(qToReal(1, r.fractionLength)) + "):\n" + table.text();
}

std::string wrapsTable(const RunResult &r) {
  if (r.totalWraps == 0) return "Wrap-arounds: none; no place of the 32-bit arithmetic wrapped.\n";
  Table table({"element", "place", "steps wrapped", "first", "last"}, 2);
  for (std::size_t i = 0; i < r.elements.size(); ++i) {
    for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
      const WrapCount &w = r.elements[i].wraps[p];
      if (w.count == 0) continue;
      table.add({std::to_string(i), std::string(wrapPlaceFormula(static_cast<WrapPlace>(p))), count(w.count),
                 stepOrDash(w.first), stepOrDash(w.last)});
    }
  }
  return "Wrap-arounds, " + count(r.totalWraps) + " in all (steps at which each place wrapped):\n" + table.text();
}

std::string limitsTable(const RunResult &r) {
  Table table({"element", "steps at OutHigh", "longest run", "steps at OutLow", "longest run"});
  for (std::size_t i = 0; i < r.elements.size(); ++i) {
    const LimitAccount &l = r.elements[i].limits;
    table.add({std::to_string(i), count(l.stepsAtUpper), count(l.longestUpperRun), count(l.stepsAtLower),
               count(l.longestLowerRun)});
  }
  return "Output limits (steps of " + count(r.steps) + "):\n" + table.text();
}

std::string rangesTable(const RunResult &r) {
  Table table({"element", "signal", "low", "high", "low raw", "high raw"}, 2);
  for (std::size_t i = 0; i < r.elements.size(); ++i) {
    for (std::size_t s = 0; s < kSignalCount; ++s) {
      const ValueRange &range = r.elements[i].ranges[s];
      if (!range.seen()) continue;
      table.add({std::to_string(i), std::string(signalKey(static_cast<Signal>(s))),
                 number(qToReal(range.low, r.fractionLength)),
                 number(qToReal(range.high, r.fractionLength)), count(range.low),
                 count(range.high)});
    }
  }
  return "Ranges (each value exact, before any wrap-around; prev as the block stores it, wrapped when up wrapped):\n" + table.text();
}

std::string floatTable(const RunResult &r) {
  Table table({"element", "largest y - yf", "in LSB", "at step", "RMS", "RMS in LSB", "at the end, LSB"});
  bool any = false;
  for (std::size_t i = 0; i < r.elements.size(); ++i) {
    const std::optional<FloatDifference> &d = r.elements[i].floatDifference;
    if (!d) continue;
    any = true;
    if (d->divergedAt) {
      const std::string diverged = "diverged at step " + std::to_string(*d->divergedAt);
      table.add({std::to_string(i), diverged, "-", "-", "-", "-", "-"});
      continue;
    }
    table.add({std::to_string(i), number(d->largest), number(d->largestLsb), stepOrDash(d->stepOfLargest),
               number(d->rms), number(d->rmsLsb), number(d->finalLsb)});
  }
  if (!any) return "";
  return std::string("Against the double-precision baseline (y - yf; ") +
         (r.closedLoop ? "each with its own plant" : "the same inputs") + "):\n" + table.text();
}

std::string optionalNumber(const std::optional<double> &value) { return value ? number(*value) : "-"; }

std::string metricsTable(const RunResult &r) {
  Table table({"element", "target", "final", "steady-state error", "overshoot %", "rise 10-90 %", "settling", "IAE",
               "peak |y|", "steps at a limit"});
  std::string notes;
  bool any = false;
  for (std::size_t i = 0; i < r.elements.size(); ++i) {
    const std::optional<StepMetrics> &m = r.elements[i].metrics;
    if (!m) continue;
    any = true;
    const bool noStep = !m->overshootPercent;
    table.add({std::to_string(i), number(m->target), number(m->finalValue), number(m->steadyStateError),
               optionalNumber(m->overshootPercent), noStep ? "-" : optionalSteps(m->riseTime),
               noStep ? "-" : optionalSteps(m->settlingTime), number(m->iae), number(m->peakOutput),
               count(m->stepsAtLimit)});
    if (m->targetGiven != m->target) {
      notes += "  element " + std::to_string(i) + ": the reference as given, " + shortestText(m->targetGiven) +
               ", is " + shortestText(m->target) + " as the block sees it\n";
    }
    if (!m->note.empty()) notes += "  element " + std::to_string(i) + ": " + m->note + "\n";
  }
  if (!any) return r.steps == 0 ? "Step metrics: none; the run had no steps.\n" : "";
  return "Step metrics (against the reference as the block sees it, quantised; times in steps from its last "
         "change; settling within " + number(r.settlingBand * 100) + " % of the change):\n" + table.text() + notes;
}

}  // namespace

std::string wrapWarning(const RunResult &r) {
  std::string text = "korvalin-sim: warning: the 32-bit arithmetic wrapped " + count(r.totalWraps) +
                     (r.totalWraps == 1 ? " time" : " times");
  if (r.firstWrap) {
    text += "; the first at step " + count(r.firstWrap->step) + ", element " + std::to_string(r.firstWrap->element) +
            ", in " + std::string(wrapPlaceFormula(r.firstWrap->place));
  }
  return text + " (--summary shows every place and step)";
}

std::string adviceText(const RunResult &r) {
  const Headroom &h = r.headroom;
  std::string q = "Q";
  q += std::to_string(r.fractionLength);
  std::string text;
  if (!h.anyValue) {
    text = "Headroom: no step ran, or every value was 0. ";
  } else {
    text = "Headroom: the largest magnitude, ";
    text += number(qToReal(h.largestRaw, r.fractionLength));
    text += " (";
    text += limitingPlaceText(r);
    text += "), ";
    if (h.bits >= 0) {
      text += "leaves " + std::to_string(h.bits) + (h.bits == 1 ? " bit" : " bits") + " of headroom at " + q + ". ";
    } else {
      text += "needs " + std::to_string(-h.bits) + (h.bits == -1 ? " bit" : " bits") + " more than " + q +
              " has: it wrapped. ";
    }
  }
  if (h.advice) {
    text += "Advice: Q" + std::to_string(*h.advice) + ", " + h.adviceReason;
  } else {
    text += "No advice: " + h.adviceReason;
  }
  return text + ". The advice covers this scenario only; korvalin-sim design checks a set of them.";
}

std::string summaryTables(const RunResult &r) {
  if (!r.analysed) return "\nSummary: the run stopped before its first step; nothing was measured.\n";
  // The advice a sentence a line.
  std::string advice = adviceText(r);
  for (std::size_t at = advice.find(". "); at != std::string::npos; at = advice.find(". ", at + 2)) {
    advice.replace(at, 2, ".\n  ");
  }
  std::string out = "\n" + parametersTable(r) + "\n" + wrapsTable(r) + "\n" + limitsTable(r) + "\n" +
                    rangesTable(r) + "\n" + advice + "\n";
  const std::string baseline = floatTable(r);
  if (!baseline.empty()) out += "\n" + baseline;
  const std::string metrics = metricsTable(r);
  if (!metrics.empty()) out += "\n" + metrics;
  if (!r.message.empty()) out += "\nThe run stopped after " + count(r.steps) + (r.steps == 1 ? " step" : " steps") +
                                ": the figures above cover those steps only.\n";
  return out;
}

}  // namespace korvalin::sim
