// The swept options of a command's option table, one wording for all.
#include "sim/sweep/swept_options.h"

#include <CLI/CLI.hpp>

#include "engine/pid_parameters.h"
#include "sim/text/number_text.h"

namespace korvalin::sim::sweep {

// CLI11 keeps a reference to each text and fills it while parsing, so texts must outlive the
// parse. givenSweptOptions later reads the same texts and needs the same fractionLength as was
// passed here.
void addSweptOptions(CLI::App &app, SweptOptionTexts &texts, FractionLengthOption fractionLength) {
  const char *group = "Swept options (VALUES: a value, a list a,b,c, a range START:STOP:STEP, or a list of those)";
  const auto value = [&](const char *name, std::string &text, const char *type, const std::string &what) {
    app.add_option(name, text, what)->group(group)->option_text(type);
  };
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    // row.position, not the row's place in the table, picks the slot, so help order and storage
    // order may differ. shortestText prints a default of 0.1 as 0.1, where std::to_string would
    // give 0.100000.
    value(row.option, texts.parameters[static_cast<std::size_t>(row.position)], "VALUES",
          std::string(row.help) + " (default " + shortestText(row.defaultValue) + ")");
  }
  if (fractionLength == FractionLengthOption::Swept) {
    value("--fraction-length", texts.fractionLength, "VALUES", "Fraction length of the signals (default 24)");
  }
  value("--plant", texts.plant, "SPEC",
        "The plant, each parameter taking VALUES: first-order:gain=1,tau=5,10,20 or "
        "second-order:gain=1,wn=0.1:0.3:0.05,zeta=0.4 (an item without '=' continues the list before it; tf and ctf "
        "sweep ts and delay, their coefficient lists are one value)");
  value("--width", texts.width, "VALUES", "Elements per signal (default 1)");
}

GridTexts givenSweptOptions(const CLI::App &app, const SweptOptionTexts &texts, FractionLengthOption fractionLength) {
  const auto given = [&](const char *option, const std::string &text) -> std::optional<std::string> {
    // The parse count decides, not whether the text is empty, so an option left out stays distinct
    // from one given an empty value.
    if (app.count(option) == 0) return std::nullopt;
    return text;
  };
  GridTexts grid;
  // The guard is needed because count throws CLI::OptionNotFound for a name that was never added.
  if (fractionLength == FractionLengthOption::Swept) grid.fractionLength = given("--fraction-length", texts.fractionLength);
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    const auto position = static_cast<std::size_t>(row.position);
    grid.parameters[position] = given(row.option, texts.parameters[position]);
  }
  grid.plant = given("--plant", texts.plant);
  grid.width = given("--width", texts.width);
  return grid;
}

std::vector<std::string> ownOptionNames(const CLI::App &app) {
  std::vector<std::string> names;
  // Sees just the options added so far, so call it once the table is complete.
  for (const CLI::Option *option : app.get_options()) {
    // CLI11 stores long names without their dashes. An option with two long names yields two
    // entries, one with none yields nothing.
    for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

}  // namespace korvalin::sim::sweep
