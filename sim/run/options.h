// The simulator's command line: what each option means and its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/scenario/plants.h"
#include "sim/scenario/reference.h"
#include "engine/block_spec.h"
#include "engine/dispatch.h"

namespace korvalin::sim {

struct SimOptions {
  engine::PidParameters parameters;    // as the dialog holds them
  std::int32_t fractionLength = 24;    // proposed on input port 0
  std::string input;                   // empty: closed loop
  bool raw = false;
  PlantSpec plant;                     // first-order:gain=1,tau=10
  double reference = 1.0;
  std::optional<StepChange> step;      // replaces reference when given
  std::int64_t steps = 200;
  std::int32_t width = 1;
  std::string output = "-";
  bool state = false;
  std::string plot;                    // empty: no plot
  engine::DataTypeOverride dataTypeOverride = engine::DataTypeOverride::UseLocal;
  engine::Dispatch dispatch = engine::Dispatch::Direct;
  std::string blockPath = "untitled/PID Controller";
  std::string modulePath;              // the module beside the program
  // What the run reports about its fixed-point arithmetic.
  bool summary = false;                // tables on standard error
  std::string report;                  // JSON report; empty: none
  bool compareFloat = false;           // the double-precision baseline beside the block
  bool failOnWrap = false;             // exit kExitWrapped when anything wrapped
  double settlingBand = 0.02;          // of the reference's change, for the settling time
};

// Parsed options, or none after --help has been printed to standard output.
// Throws UsageError with the message for an unknown option, a bad value or
// options that exclude each other.
std::optional<SimOptions> parseOptions(int argc, const char *const *argv);

// Every option at its default, as a command line without options gives them.
SimOptions defaultOptions();

// Refuses, with UsageError, a --plot name that is not a file ending in .svg
// (standard output carries the CSV).
void checkPlotName(const std::string &name);

// The text of --help.
std::string helpText();

}  // namespace korvalin::sim
