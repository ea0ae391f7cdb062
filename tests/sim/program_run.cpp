// Runs the built simulator as a subprocess, and reads the CSV it writes.
#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvalin::sim::testing {

namespace {

int openOrDie(const std::filesystem::path &path, int flags) {
  const int descriptor = ::open(path.c_str(), flags, 0600);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path.string());
  return descriptor;
}

}  // namespace

ProgramResult runSimulator(const std::vector<std::string> &arguments, const std::string &standardInput) {
  // The streams go through files, so that a large output cannot block the child.
  const ScratchDirectory io;
  io.write("stdin", standardInput);
  std::vector<char *> argv;
  std::string program = KORVALIN_SIM_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string &argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(openOrDie(io.path("stdin"), O_RDONLY), 0);
    ::dup2(openOrDie(io.path("stdout"), O_WRONLY | O_CREAT | O_TRUNC), 1);
    ::dup2(openOrDie(io.path("stderr"), O_WRONLY | O_CREAT | O_TRUNC), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return ProgramResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(io.path("stdout")),
                       readFile(io.path("stderr"))};
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvalin-sim-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDirectory::write(const std::string &name, const std::string &content) const {
  std::ofstream(path(name), std::ios::binary) << content;
  return path(name).string();
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

CsvTable parseCsv(const std::string &text) {
  CsvTable table;
  std::istringstream lines(text);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    std::string field;
    while (std::getline(row, field, ',')) fields.push_back(field);
    if (header) {
      table.names = fields;
      header = false;
    } else {
      table.rows.push_back(fields);
    }
  }
  return table;
}

std::vector<double> CsvTable::reals(const std::string &name) const {
  const auto at = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  if (at == names.size()) throw std::runtime_error("no column " + name);
  std::vector<double> values;
  for (const auto &row : rows) {
    double value = 0;
    const std::string &field = row.at(at);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) throw std::runtime_error("bad real " + field);
    values.push_back(value);
  }
  return values;
}

std::vector<std::int64_t> CsvTable::integers(const std::string &name) const {
  const auto at = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  if (at == names.size()) throw std::runtime_error("no column " + name);
  std::vector<std::int64_t> values;
  for (const auto &row : rows) {
    std::int64_t value = 0;
    const std::string &field = row.at(at);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) throw std::runtime_error("bad integer " + field);
    values.push_back(value);
  }
  return values;
}

}  // namespace korvalin::sim::testing
