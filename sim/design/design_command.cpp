// `korvalin-sim design`: parse, gather the scenarios, search, then print,
// report and plot.
#include "sim/io/message_line.h"
#include "sim/design/design_command.h"

#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "sim/design/design_options.h"
#include "sim/design/design_plot.h"
#include "sim/design/design_report.h"
#include "sim/design/scenarios.h"
#include "sim/design/search.h"
#include "sim/io/output_set.h"
#include "sim/run/simulation.h"
#include "sim/sweep/sweep_command.h"
#include "sim/sweep/workers.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::design {

namespace {

// Carries the design command from its arguments to an exit status. designMain parses the options,
// hands them to runDesign and turns the exceptions it catches into one message line and a status.
// runDesign gathers the scenarios, names the outputs, searches, writes the report and the plot,
// commits them and only then gives out the table. An exception from the search therefore skips
// both the commit and the table.
void printLine(const std::string &text) { printMessageLine(text); }

// For three scenarios from a file f and a margin of 2: "3 scenarios from f at Q1 to Q29; margin 2
// bits of headroom".
std::string plotSubtitle(const std::vector<Scenario> &scenarios, const DesignOptions &options) {
  std::string text = std::to_string(scenarios.size()) + (scenarios.size() == 1 ? " scenario" : " scenarios");
  if (!options.scenariosFile.empty()) text += " from " + options.scenariosFile;
  return text + " at Q1 to Q29; margin " + std::to_string(options.base.marginBits) + " bit" +
         (options.base.marginBits == 1 ? "" : "s") + " of headroom";
}

}  // namespace

int runDesign(const DesignOptions &options, DesignTexts *texts) {
  const std::vector<Scenario> scenarios = designScenarios(options);
  // The outputs are named before the search runs, and committed together after it.
  const sweep::InterruptScope interrupts;
  OutputSet outputs;
  outputs.addInput("--module", options.base.modulePath);
  if (!options.scenariosFile.empty()) outputs.addInput("--scenarios", options.scenariosFile);
  for (const Scenario &scenario : scenarios) {
    if (scenario.run.input.empty()) continue;
    // Caught inside the loop so that the remaining scenarios are still added; a UsageError from
    // the calls above goes on to designMain.
    try {
      outputs.addInput("--input", scenario.run.input);
    } catch (const UsageError &) {
      // Scenarios may share an input: the file is in the set already.
    }
  }
  // The pointer is used after the next add(), so the set must keep its files at fixed addresses.
  OutputFile *report = options.report.empty() ? nullptr : &outputs.add("--report", options.report);
  OutputFile *plot = options.plot.empty() ? nullptr : &outputs.add("--plot", options.plot);

  const DesignResult result = searchFractionLengths(scenarios, options.base.marginBits, options.jobs);
  if (report) {
    const std::string text = designReportText(scenarios, result);
    report->write(text.data(), text.size());
  }
  if (plot) {
    const std::string svg = renderDesignPlot(result, plotSubtitle(scenarios, options));
    plot->write(svg.data(), svg.size());
  }
  // Comes before the table is printed, so a commit that throws leaves stdout without a result.
  outputs.commit();
  const std::string text = designText(scenarios, result);
  // A caller that passes texts gets both strings and nothing is printed; the report text is made
  // even when no report file was asked for.
  if (texts) {
    texts->table = text;
    texts->report = designReportText(scenarios, result);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  // Without a recommendation the outputs are still written; only the status differs.
  return result.recommended ? kExitSuccess : kExitNoAnswer;
}

int designMain(int argc, const char *const *argv) {
  try {
    const std::optional<DesignOptions> options = parseDesignOptions(argc, argv);
    // No options and no error means that there is nothing to run, which counts as success.
    if (!options) return kExitSuccess;
    return runDesign(*options);
  } catch (const UsageError &error) {
    printLine(std::string("korvalin-sim design: ") + error.what());
    return kExitUsage;
  } catch (const DesignFault &fault) {
    printLine(std::string("korvalin-sim design: ") + fault.what());
    // This exception brings its own status, unlike the others, whose status is fixed here.
    return fault.exitStatus;
  } catch (const sweep::Interrupted &) {
    printLine("korvalin-sim design: interrupted; no report or plot was written");
    return sweep::kExitInterrupted;
  } catch (const std::bad_alloc &) {
    printLine("korvalin-sim design: out of memory");
    return kExitUsage;
  } catch (const std::runtime_error &error) {
    // Stays the last handler, so that a type above that derives from std::runtime_error still
    // reaches its own.
    printLine(std::string("korvalin-sim design: ") + error.what());
    return kExitModelStopped;
  }
}

}  // namespace korvalin::sim::design
