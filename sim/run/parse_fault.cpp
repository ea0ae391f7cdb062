// What a newcomer needs from CLI11's fault.
#include "sim/run/parse_fault.h"

#include <algorithm>

#include "sim/text/quoted_text.h"

namespace korvalin::sim {

// Edits (insertions, deletions, changes) that turn one name into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  // Against an empty prefix of a, reaching the first j characters of b takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // One row serves for the whole table: row[j] still holds the previous row's value, row[j -
      // 1] already holds this row's, and diagonal keeps the previous row's j - 1 entry, which has
      // been overwritten. From "--sed" to "--seed" the result is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string parseFault(const CLI::ParseError &error, const CLI::App &app, int argc, const char *const *argv,
                       const std::vector<std::string> &otherOptions) {
  const std::vector<const CLI::Option *> options = app.get_options();
  if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view argument = argv[i];
      if (argument == "--") break;
      if (!argument.starts_with("--")) continue;
      // Cuts off the dashes and any attached value: in "--step=3" the '=' is at 6, so 4 characters
      // from index 2 give "step".
      const std::string name(argument.substr(2, argument.find('=') == std::string_view::npos ? std::string_view::npos
                                                                                              : argument.find('=') - 2));
      if (app.get_option_no_throw("--" + name) != nullptr) continue;
      std::vector<std::string> known = otherOptions;
      for (const CLI::Option *option : options) {
        for (const std::string &longName : option->get_lnames()) known.push_back("--" + longName);
      }
      std::string nearest;
      std::size_t best = 3;  // more edits than this suggest nothing
      for (const std::string &candidate : known) {
        const std::size_t distance = editDistance("--" + name, candidate);
        // Strictly less, so at most 2 edits earn a suggestion, and on a tie the earlier candidate
        // stays, with otherOptions ahead of the app's own names.
        if (distance < best) {
          best = distance;
          nearest = candidate;
        }
      }
      return "unknown option " + quotedInput("--" + name) + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
    }
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] != '-') return "unexpected argument " + quotedInput(argv[i]) + "; every value follows its option";
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr) {
    const std::string text = error.what();
    // The text before the first colon is tried as an option name; without a colon the whole text
    // is tried, and a failed lookup falls through to the library's message.
    const CLI::Option *option = app.get_option_no_throw(text.substr(0, text.find(':')));
    if (option != nullptr) {
      const std::string type = option->get_option_text().substr(0, option->get_option_text().find('='));
      return option->get_name() + " needs a value: " + type + ", " + option->get_description();
    }
  }
  // Also reached by an ExtrasError for which neither loop found an argument to name.
  return printableMessage(error.what());
}

}  // namespace korvalin::sim
