// The scenarios of a design, from the command line, its grid and its file.
#include "sim/design/scenarios.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "sim/sweep/grid.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::design {

namespace {

constexpr std::uint64_t kMostScenarios = 100000;

// An empty where marks the command line's entry; designScenarios tests it to leave the prefix off
// messages and to choose the scenario's name.
struct ScenarioLine {
  std::string where;  // "FILE:LINE", or empty for the command line
  std::string text;
  std::vector<std::string> words;
};

// Without a file the result is one blank entry, so the command line alone still makes a scenario.
// The result is never empty, which designScenarios needs because it divides by its size.
std::vector<ScenarioLine> linesOf(const std::string &file) {
  if (file.empty()) return {ScenarioLine{}};
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError("--scenarios: cannot read " + quotedFileName(file) + ": " + std::strerror(errno));
  std::vector<ScenarioLine> lines;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The stream is binary, so a CRLF file leaves its carriage return here; scenarioWords splits
    // only at spaces and tabs and would keep it in the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = file + ":" + std::to_string(number);
    std::vector<std::string> words;
    try {
      words = scenarioWords(line);
    } catch (const UsageError &error) {
      throw UsageError(where + ": " + error.what());
    }
    // Lines without words are dropped only after being counted, so FILE:LINE stays the true line
    // number.
    if (words.empty()) continue;
    lines.push_back(ScenarioLine{where, line.substr(0, line.find('#')), std::move(words)});
    while (!lines.back().text.empty() && (lines.back().text.back() == ' ' || lines.back().text.back() == '\t')) {
      lines.back().text.pop_back();
    }
  }
  // std::getline stops alike at the end and at a read error; without this test a half-read file
  // would pass as a shorter list.
  if (in.bad()) throw UsageError("--scenarios: cannot read " + quotedFileName(file) + ": " + std::strerror(errno));
  if (lines.empty()) throw UsageError("--scenarios: " + quotedFileName(file) + " holds no scenario");
  return lines;
}

// "kp=0.5, plant_wn=0.2" for the swept axes.
std::string pointText(const sweep::Grid &grid, std::uint64_t point) {
  const std::vector<std::size_t> at = grid.coordinatesOf(point);
  std::string text;
  for (const std::size_t k : grid.sweptAxes()) {
    text += (text.empty() ? "" : ", ") + grid.axes()[k].column + "=" + grid.axes()[k].values[at[k]].text;
  }
  return text;
}

// Parses the common words and then the line's as one command line. argv borrows the strings'
// storage, so common and line must stay unchanged until parseOptions returns.
SimOptions lineOptions(const std::vector<std::string> &common, const ScenarioLine &line) {
  std::vector<const char *> argv{"korvalin-sim"};
  for (const std::string &word : common) argv.push_back(word.c_str());
  for (const std::string &word : line.words) argv.push_back(word.c_str());
  const std::optional<SimOptions> options = parseOptions(static_cast<int>(argv.size()), argv.data());
  if (!options) throw UsageError("--help is not an option of a scenario");
  return *options;
}

}  // namespace

// inWord is kept apart from word so that '' still yields an empty word. Quotes may open inside a
// word: --a='x y'#b is the single word --a=x y#b, its # being ordinary because a word has begun.
std::vector<std::string> scenarioWords(const std::string &line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0; else word += c;
      continue;
    }
    // Tested after single quotes, where a backslash is literal, and before double quotes, so \"
    // does not close them. A backslash that ends the line has nothing to escape and is kept.
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
      continue;
    }
    if (quote == '"') {
      if (c == '"') quote = 0; else word += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) throw UsageError(std::string("a quote ") + quote + " is not closed");
  if (inWord) words.push_back(word);
  return words;
}

std::vector<Scenario> designScenarios(const DesignOptions &options) {
  const std::vector<ScenarioLine> lines = linesOf(options.scenariosFile);
  const sweep::Grid grid(options.grid, options.defaults, options.base.input.empty());
  const std::optional<std::uint64_t> points = grid.runCount();
  // Dividing avoids overflow in points times lines and is still exact: three lines allow 33333
  // points, while 33334 would make 100002. A missing count is refused like one too large.
  if (!points || *points > kMostScenarios / lines.size()) {
    throw UsageError("the grid of swept options and the scenario lines make more than " + std::to_string(kMostScenarios) +
                     " scenarios, each run at 29 fraction lengths; narrow the grid");
  }
  std::vector<Scenario> scenarios;
  for (const ScenarioLine &line : lines) {
    const std::string where = line.where.empty() ? "" : line.where + ": ";
    SimOptions run;
    try {
      refuseSingleRunOptions(line.words, "");
      for (const std::size_t k : grid.sweptAxes()) {
        const std::string option = grid.axes()[k].option.substr(0, grid.axes()[k].option.find(' '));
        for (const std::string &word : line.words) {
          // For an option --x this matches the words --x and --x=2 but not --xy=2.
          if (word == option || word.rfind(option + "=", 0) == 0) {
            throw UsageError(option + ": the command line sweeps it; a line cannot set it as well");
          }
        }
      }
      run = lineOptions(options.commonArguments, line);
      if (run.input == "-") throw UsageError("--input: standard input can be read only once; give a file");
      // The grid was told only whether options.base has an input; a line can name its own, so the
      // axes are checked against each line's parsed options.
      if (!run.input.empty()) {
        for (const std::size_t k : grid.sweptAxes()) {
          if (grid.axes()[k].column.rfind("plant_", 0) == 0 || grid.axes()[k].column == "width") {
            throw UsageError("--input: the command line sweeps " + grid.axes()[k].option + ", which runs in a closed loop");
          }
        }
      }
    } catch (const UsageError &error) {
      throw UsageError(where + error.what());
    }
    const std::string name = line.where.empty() ? "the command line" : line.where;
    for (std::uint64_t point = 0; point < *points; ++point) {
      const std::string swept = pointText(grid, point);
      Scenario scenario;
      scenario.name = swept.empty() ? name : name + ", " + swept;
      scenario.options = line.text;
      scenario.run = grid.optionsOf(point, run, true);
      scenarios.push_back(std::move(scenario));
    }
  }
  return scenarios;
}

}  // namespace korvalin::sim::design
