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
  // The header is stored as the first row, so it is measured and aligned with the cells below it.
  explicit Table(std::vector<std::string> header, std::size_t left = 1) : left_(left) {
    rows_.push_back(std::move(header));
  }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  // The first pass finds the widest cell of each column, the second pads to it. Rows may differ in
  // length: widths grows to the longest one. Widths count bytes, which equal printed columns for
  // ASCII text.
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
        // The width is at least the size of any cell in its column, so this unsigned subtraction
        // cannot go below zero. A 1-character cell in a column of width 3 gets 2 spaces, after it
        // in a left-aligned column and before it in the others.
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
  // Minus zero compares equal to 0.0 as well, so it prints as 0 where %.8g would give -0.
  if (value == 0.0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.8g", value);
  return text;
}

std::string count(std::int64_t value) { return std::to_string(value); }
// A negative step stands for no step at all.
std::string stepOrDash(std::int64_t value) { return value < 0 ? "-" : std::to_string(value); }
// Never is meant for a change that took place but whose mark was not reached; metricsTable prints
// a dash itself when there was no change to time.
std::string optionalSteps(const std::optional<double> &value) { return value ? number(*value) : "never"; }

std::string parametersTable(const RunResult &r) {
  Table table({"parameter", "given", "Q value", "real value", "quantisation error", "note"});
  for (const EffectiveParameter &p : r.parameters) {
    // A wrapped parameter is reported as such even if it also vanishes, as the first test wins.
    const std::string note = p.wraps ? "wraps: outside the Q range" : (p.vanishes ? "lost: converts to 0" : "");
    table.add({p.name + " (" + p.option + ")", shortestText(p.given), std::to_string(p.value), shortestText(p.real),
               number(p.error), note});
  }
  return "Effective parameters at Q" + std::to_string(r.fractionLength) + " (range " + qRangeText(r.fractionLength) +
         ", LSB " + shortestText(qToReal(1, r.fractionLength)) + "):\n" + table.text();
}

// With no wraps a sentence takes the table's place; otherwise only places that wrapped get a row,
// so an element may have several rows or none. The first two columns are names and so
// left-aligned.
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

// Each element gets a row, even if it never met a limit. The two columns headed longest run each
// belong to the limit on their left.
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
      // An unseen signal has no low or high, so it gets no row.
      if (!range.seen()) continue;
      table.add({std::to_string(i), std::string(signalKey(static_cast<Signal>(s))),
                 number(qToReal(range.low, r.fractionLength)),
                 number(qToReal(range.high, r.fractionLength)), count(range.low),
                 count(range.high)});
    }
  }
  return "Ranges (each value exact, before any wrap-around; prev as the block stores it, wrapped when up wrapped):\n" + table.text();
}

// Returns an empty string when no element has a comparison, which summaryTables takes as the sign
// to leave out the section with its blank line.
std::string floatTable(const RunResult &r) {
  Table table({"element", "largest y - yf", "in LSB", "at step", "RMS", "RMS in LSB", "at the end, LSB"});
  bool any = false;
  for (std::size_t i = 0; i < r.elements.size(); ++i) {
    const std::optional<FloatDifference> &d = r.elements[i].floatDifference;
    if (!d) continue;
    any = true;
    // The step of divergence goes into the first figure's column and dashes fill the other five,
    // so the row keeps its seven cells and no figure of a diverged baseline is shown.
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
    // A missing overshoot is taken to mean there was no change to measure. Rise and settling then
    // print a dash, since never would say that a change was made and not followed.
    const bool noStep = !m->overshootPercent;
    table.add({std::to_string(i), number(m->target), number(m->finalValue), number(m->steadyStateError),
               optionalNumber(m->overshootPercent), noStep ? "-" : optionalSteps(m->riseTime),
               noStep ? "-" : optionalSteps(m->settlingTime), number(m->iae), number(m->peakOutput),
               count(m->stepsAtLimit)});
    // An exact comparison on purpose of the two numbers: any difference between the given target
    // and the one the block sees, however small, is worth a line under the table.
    if (m->targetGiven != m->target) {
      notes += "  element " + std::to_string(i) + ": the reference as given, " + shortestText(m->targetGiven) +
               ", is " + shortestText(m->target) + " as the block sees it\n";
    }
    if (!m->note.empty()) notes += "  element " + std::to_string(i) + ": " + m->note + "\n";
  }
  // No metrics gives the empty string that drops the section, except in a run of no steps, where a
  // sentence says why.
  if (!any) return r.steps == 0 ? "Step metrics: none; the run had no steps.\n" : "";
  return "Step metrics (against the reference as the block sees it, quantised; times in steps from its last "
         "change; settling within " + number(r.settlingBand * 100) + " % of the change):\n" + table.text() + notes;
}

}  // namespace

// Returns one line without a newline. It does not test for a total of 0, so it is to be called
// only when something wrapped; the place is added only if the first wrap is known.
std::string wrapWarning(const RunResult &r) {
  std::string text = "korvalin-sim: warning: the 32-bit arithmetic wrapped " + count(r.totalWraps) +
                     (r.totalWraps == 1 ? " time" : " times");
  if (r.firstWrap) {
    text += "; the first at step " + count(r.firstWrap->step) + ", element " + std::to_string(r.firstWrap->element) +
            ", in " + std::string(wrapPlaceFormula(r.firstWrap->place));
  }
  return text + " (--summary shows every place and step)";
}

// Builds one paragraph whose sentences are parted by a full stop and a space, which summaryTables
// relies on to break it into lines. The final stop is added at the end, so adviceReason should not
// bring its own.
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
    // Negative bits are a shortfall: 3 reads as leaves 3 bits of headroom, -2 as needs 2 bits
    // more. The singular is tested for 1 and -1 separately.
    if (h.bits >= 0) {
      text += "leaves " + std::to_string(h.bits) + (h.bits == 1 ? " bit" : " bits") + " of headroom at " + q + ". ";
    } else {
      text += "needs " + std::to_string(-h.bits) + (h.bits == -1 ? " bit" : " bits") + " more than " + q +
              " has: it wrapped. ";
    }
  }
  // The reason is given in both cases: why this format was advised, or why none could be.
  if (h.advice) {
    text += "Advice: Q" + std::to_string(*h.advice) + ", " + h.adviceReason;
  } else {
    text += "No advice: " + h.adviceReason;
  }
  return text + ". The advice covers this scenario only; korvalin-sim design checks a set of them.";
}

// Makes one cell, such as 2 values, 1 LSB (1.5258789e-05), period 2. The dash stands for a signal
// that was not examined, which differs from one found not periodic.
std::string steadyCells(const std::optional<SteadySignal> &s) {
  if (!s) return "-";
  return count(s->distinctValues) + (s->distinctValues == 1 ? " value" : " values") + ", " +
         count(s->peakToPeakRaw) + " LSB (" + number(s->peakToPeak) + "), " +
         (s->period ? "period " + count(*s->period) : std::string("not periodic"));
}

std::string steadyTable(const RunResult &r) {
  Table table({"element", "window", "y: distinct, peak to peak, period", "fb: distinct, peak to peak, period"});
  bool any = false;
  for (std::size_t i = 0; i < r.elements.size(); ++i) {
    const std::optional<LimitCycle> &c = r.elements[i].limitCycle;
    if (!c) continue;
    any = true;
    // The last step is inclusive: a window of 50 steps from step 100 reads steps 100 to 149. A
    // window of 0 steps would end before it starts, hence its own wording.
    const std::string window = c->windowSteps == 0 ? "no step"
                                                   : "steps " + count(c->windowStart) + " to " +
                                                         count(c->windowStart + c->windowSteps - 1);
    table.add({std::to_string(i), window, steadyCells(c->y), steadyCells(c->fb)});
  }
  if (!any) return "";
  return "Steady state (the window after the reference's last change; a limit cycle is a period over more than one "
         "value):\n" + table.text();
}

// Only an increment of 0 is told apart; any other is worded as -1 LSB a step, so the caller must
// not pass a different one. The bound is exclusive: an errorRaw of 5 covers magnitudes up to 4
// LSB. Without errorRaw the statement holds for every error of that sign.
std::string deadZoneSide(const DeadZoneSide &side, const char *sign, std::int32_t q) {
  const std::string rest = side.restIncrement == 0 ? "0 (the integral rests)" : "-1 LSB a step (the integral drifts)";
  if (!side.errorRaw) return std::string("for every ") + sign + " error the step holds, the increment is " + rest;
  return std::string("for ") + sign + " errors of magnitude below " + count(*side.errorRaw) + " LSB (" + number(side.error) +
         " at Q" + std::to_string(q) + ") the increment is " + rest;
}

std::string deadZoneText(const RunResult &r) {
  if (!r.deadZone) return "";
  const DeadZone &z = *r.deadZone;
  std::string text = "Integrator dead zone (Ki x up rounds toward minus infinity; no limit in effect): " +
                     deadZoneSide(z.positive, "positive", r.fractionLength) + "; " +
                     deadZoneSide(z.negative, "negative", r.fractionLength) + ".\n";
  // Where the increment is 0 the loop can settle with that error left over.
  const DeadZoneSide &resting = z.positive.restIncrement == 0 ? z.positive : z.negative;
  // The choice above falls to the negative side whenever the positive one does not rest, so the
  // increment is tested again here. A bound of 1 covers no error but 0 and leaves nothing to
  // report, and without a bound there is no largest error to name.
  if (resting.restIncrement == 0 && resting.errorRaw && *resting.errorRaw > 1) {
    // The bound is exclusive, so the largest error that can remain is one less: 4 LSB for a bound
    // of 5. The side's name is found by comparing addresses, so resting must stay a reference; a
    // copy would always read as negative.
    text += "  A steady-state error of up to " + count(*resting.errorRaw - 1) + " LSB (" +
            number(qToReal(*resting.errorRaw - 1, r.fractionLength)) + ") on the " +
            (&resting == &z.positive ? "positive" : "negative") +
            " side can remain: the integral does not move there.\n";
  }
  return text;
}

// A run that was not analysed gets one sentence and no tables. Otherwise parameters, wraps,
// limits, ranges and advice always appear, and the later sections only when they have something to
// say.
std::string summaryTables(const RunResult &r) {
  if (!r.analysed) return "\nSummary: the run stopped before its first step; nothing was measured.\n";
  // The advice a sentence a line.
  std::string advice = adviceText(r);
  // Only a full stop followed by a space is matched, so the point in a number such as 0.5 stays.
  // The search resumes past the stop and newline just written, where only the two spaces of indent
  // precede the next sentence.
  for (std::size_t at = advice.find(". "); at != std::string::npos; at = advice.find(". ", at + 2)) {
    advice.replace(at, 2, ".\n  ");
  }
  // The tables end in a newline of their own, so one more makes a blank line between them; the
  // advice has none and gets it here.
  std::string out = "\n" + parametersTable(r) + "\n" + wrapsTable(r) + "\n" + limitsTable(r) + "\n" +
                    rangesTable(r) + "\n" + advice + "\n";
  // The text is kept in a variable because it is tested first: an empty section must not leave a
  // stray blank line.
  const std::string baseline = floatTable(r);
  if (!baseline.empty()) out += "\n" + baseline;
  const std::string metrics = metricsTable(r);
  if (!metrics.empty()) out += "\n" + metrics;
  const std::string steady = steadyTable(r);
  if (!steady.empty()) out += "\n" + steady;
  const std::string deadZone = deadZoneText(r);
  if (!deadZone.empty()) out += "\n" + deadZone;
  // A message marks a run that ended early, and the reader is told that the figures cover only the
  // steps done.
  if (!r.message.empty()) out += "\nThe run stopped after " + count(r.steps) + (r.steps == 1 ? " step" : " steps") +
                                ": the figures above cover those steps only.\n";
  return out;
}

}  // namespace korvalin::sim
