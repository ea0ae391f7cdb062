// The simulator's command line: what each option means and its default.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/io/profile_csv.h"
#include "sim/plot/plot_window.h"
#include "sim/scenario/disturbance.h"
#include "sim/scenario/plants.h"
#include "sim/scenario/process.h"
#include "sim/scenario/reference.h"
#include "sim/scenario/sensor.h"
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
  std::vector<StepChange> stepChanges; // --step, in the order of their steps; replace reference when given
  std::string referenceFile;           // --reference-file; empty: none
  std::shared_ptr<const ProfileTable> referenceProfile;  // its rows, read with the options
  std::vector<DisturbanceSpec> disturbances;             // --disturbance, in the order given
  SensorSpec sensor;                   // --noise, --seed, --adc
  std::int64_t steps = 200;
  std::int32_t width = 1;
  std::string output = "-";
  bool state = false;
  std::string plot;                    // empty: no plot
  std::optional<StepWindow> plotSteps;  // the steps the plot shows; none: every step
  std::string golden;                  // C header of golden vectors; empty: none
  std::int64_t goldenSteps = -1;       // keep the first K steps of it; -1: every step
  std::int64_t goldenMaxBytes = 262144;  // the most its vectors may take on a target
  std::string commandLine;             // the options as given, for the golden header's comment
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
  std::int32_t marginBits = 1;         // headroom the advice keeps, in bits
  std::optional<std::int64_t> steadyWindow;  // --steady-window; none: the last fifth after the last change
};

// Parsed options, or none after --help has been printed to standard output.
// Throws UsageError with the message for an unknown option, a bad value or
// options that exclude each other.
std::optional<SimOptions> parseOptions(int argc, const char *const *argv);

// A command that passes the options it does not know to the simulator's
// parser (sweep, design): its name, for the line that points to its help,
// and its own long options, which a mistyped option may be nearest to.
struct ForwardingCommand {
  std::string name;                     // "korvalin-sim sweep"
  std::vector<std::string> ownOptions;  // "--rank-by", ...
};

// The simulator's options as such a command passes them on, with the faults
// parseOptions gives; none when they asked for --help or --version.
std::optional<SimOptions> parseForwardedOptions(const std::vector<std::string> &arguments,
                                                const ForwardingCommand &command);

// Every option at its default, as a command line without options gives them.
SimOptions defaultOptions();

// What a closed loop runs against, as the options give it.
ReferenceSpec referenceOf(const SimOptions &options);
ProcessSpec processOf(const SimOptions &options);

// Refuses, with UsageError, a --plot name that is not a file ending in .svg
// (standard output carries the CSV).
void checkPlotName(const std::string &name);

// The text of --help.
std::string helpText();

}  // namespace korvalin::sim
