// Load disturbances: parsing and their values.
#include "sim/scenario/disturbance.h"

#include <cmath>

#include "sim/scenario/portable_math.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

constexpr const char *kForms = "step:A@K, ramp:S@K, sine:A@P or csv:FILE";

// "A@K" of step, ramp and sine.
bool readSizeAt(std::string_view kind, std::string_view rest, DisturbanceSpec &spec, std::string &error) {
  // Without an '@' the whole rest is taken as the size, and the second part is left empty.
  const std::size_t at = rest.find('@');
  const std::optional<double> size = parseFiniteReal(rest.substr(0, at));
  const std::string_view second = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  // spec.kind must be set before the call: it decides whether the second number is a real period,
  // which may be fractional, or a whole start step.
  if (spec.kind == DisturbanceSpec::Kind::Sine) {
    const std::optional<double> period = parseFiniteReal(second);
    // disturbanceAt() divides by the period, so 0 must be refused here.
    if (!size || !period || !(*period > 0.0)) {
      error = "sine:A@P needs a finite real amplitude A and a period P above 0 (steps), as sine:0.1@50";
      return false;
    }
    spec.period = *period;
  } else {
    const std::optional<std::int64_t> start = parseInt64(second);
    if (!size || !start || *start < 0) {
      error = std::string(kind) + (spec.kind == DisturbanceSpec::Kind::Step ? ":A@K needs a finite real A" : ":S@K needs a finite real slope S") +
              " and a step K of 0 or more, as " + std::string(kind) + ":0.5@100";
      return false;
    }
    spec.start = *start;
  }
  spec.size = *size;
  return true;
}

}  // namespace

std::optional<DisturbanceSpec> parseDisturbanceSpec(std::string_view text, std::string &error) {
  const std::size_t colon = text.find(':');
  // Without a colon the whole text is the kind and rest is empty.
  const std::string_view kind = text.substr(0, colon);
  const std::string_view rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  DisturbanceSpec spec;
  spec.text = std::string(text);
  if (kind == "csv") {
    // A missing name and a lone "-" are refused before readProfile() is called.
    if (rest.empty() || rest == "-") {
      error = quotedInput(text) + ": csv:FILE needs the name of a file";
      return std::nullopt;
    }
    spec.kind = DisturbanceSpec::Kind::Table;
    // Copies of the spec share this one constant table instead of each holding its rows.
    spec.table = std::make_shared<const ProfileTable>(readProfile(std::string(rest), "--disturbance", "d"));
    return spec;
  }
  if (kind == "step") {
    spec.kind = DisturbanceSpec::Kind::Step;
  } else if (kind == "ramp") {
    spec.kind = DisturbanceSpec::Kind::Ramp;
  } else if (kind == "sine") {
    spec.kind = DisturbanceSpec::Kind::Sine;
  } else {
    error = quotedInput(text) + " is not one of " + kForms;
    return std::nullopt;
  }
  if (!readSizeAt(kind, rest, spec, error)) {
    // The reason from readSizeAt() does not quote what was given, so the text is put in front of
    // it here.
    error = quotedInput(text) + ": " + error;
    return std::nullopt;
  }
  return spec;
}

double disturbanceAt(const std::vector<DisturbanceSpec> &disturbances, std::int64_t k, std::size_t i) {
  double sum = 0.0;
  for (const DisturbanceSpec &d : disturbances) {
    switch (d.kind) {
      case DisturbanceSpec::Kind::Step:
        if (k >= d.start) sum += d.size;
        break;
      case DisturbanceSpec::Kind::Ramp:
        // The ramp is still 0 at step K itself: ramp:0.5@100 adds 0 at step 100, 0.5 at 101 and 1
        // at 102.
        if (k >= d.start) sum += d.size * static_cast<double>(k - d.start);
        break;
      case DisturbanceSpec::Kind::Sine:
        // Reducing k to one period first keeps the argument below one turn, so a long run loses no
        // accuracy in the sine. For sine:0.1@50 at k = 60, fmod leaves 10, and 10 / 50 is 0.2 of a
        // turn.
        sum += d.size * sineOfTurns(std::fmod(static_cast<double>(k), d.period) / d.period);
        break;
      case DisturbanceSpec::Kind::Table:
        // Row k and, for per-element columns, column i must exist; checkDisturbanceTables() tests
        // both against the run's size.
        sum += d.table->at(k, i);
        break;
    }
  }
  return sum;
}

void checkDisturbanceTables(const std::vector<DisturbanceSpec> &disturbances, std::int64_t steps, std::size_t width) {
  for (const DisturbanceSpec &d : disturbances) {
    if (d.kind != DisturbanceSpec::Kind::Table) continue;
    // A table with one shared column serves a run of any width, so only per-element columns are
    // compared.
    if (d.table->perElement && d.table->columns != width) {
      throw UsageError("--disturbance: " + quotedFileName(d.text) + " has the columns d0..d" +
                       std::to_string(d.table->columns - 1) + " for " + std::to_string(d.table->columns) +
                       " elements, but the run has " + std::to_string(width));
    }
    // A longer table is accepted and its further rows go unused. Steps count from 0, so 100 rows
    // are just enough for 100 steps.
    if (d.table->steps() < static_cast<std::uint64_t>(steps)) {
      throw UsageError("--disturbance: " + quotedFileName(d.text) + " has " + std::to_string(d.table->steps()) +
                       " rows, fewer than the run's " + std::to_string(steps) + " steps");
    }
  }
}

}  // namespace korvalin::sim
