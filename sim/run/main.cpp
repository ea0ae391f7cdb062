// korvalin-sim: the command-line simulator of the fixed-point PID block.
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "sim/run/options.h"
#include "sim/run/simulation.h"
#include "sim/design/design_command.h"
#include "sim/run/verify_command.h"
#include "sim/sweep/sweep_command.h"
#include "sim/io/message_line.h"
#include "sim/io/temporary_files.h"
#include "sim/text/usage_error.h"

int main(int argc, char **argv) {
  using namespace korvalin::sim;
  removeTemporaryFilesOnSignals();
  if (argc > 1 && std::string_view(argv[1]) == "sweep") return sweep::sweepMain(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "design") return design::designMain(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "verify") return verifyMain(argc - 1, argv + 1);
  try {
    const std::optional<SimOptions> options = parseOptions(argc, argv);
    if (!options) return kExitSuccess;
    // A single run shows the derived bounds only in its summary and report.
    if (options->designRanges && !options->summary && options->report.empty()) {
      throw UsageError("--design-range: the derived ranges are shown by --summary and --report; give one of them");
    }
    return runSimulation(*options);
  } catch (const UsageError &error) {
    printMessageLine(std::string("korvalin-sim: ") + error.what());
    return kExitUsage;
  } catch (const std::bad_alloc &) {
    std::fputs("korvalin-sim: out of memory\n", stderr);
    return kExitUsage;
  } catch (const std::exception &error) {
    // A fault of the program itself: said, not an abort.
    printMessageLine(std::string("korvalin-sim: internal error: ") + error.what());
    return kExitModelStopped;
  }
}
