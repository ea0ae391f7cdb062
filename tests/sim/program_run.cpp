// Runs the built simulator as a subprocess, and reads the CSV it writes.
#include "program_run.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvalin::sim::testing {

#ifdef _WIN32
namespace {

// One argument as the C runtime of the program splits its command line
// again: quoted when it holds blanks or quotes, with the backslashes before a
// quote (and before the closing quote) doubled.
std::string quotedArgument(const std::string &argument) {
  // An empty argument must be quoted or it would vanish from the command line. Backslashes alone
  // need no quotes, so a path such as C:\a\b passes unchanged.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    // Backslashes are held back until the next character shows whether they stand before a quote.
    // One backslash and a quote become three backslashes and a quote: two for the backslash itself
    // and one to escape the quote.
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Backslashes at the end stand before the closing quote and are doubled, or the last one would
  // escape it.
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

// The TRUE in the attributes makes the handle inheritable, without which the child could not use
// it as a standard stream. The caller closes it.
HANDLE openInherited(const std::filesystem::path &path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE handle = CreateFileA(path.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
  return handle;
}

// The C runtime writes standard error in text mode, each "\n" as "\r\n";
// the tests compare the messages as the program wrote them. (A lone "\r",
// as the progress line writes, stays.)
std::string asWritten(std::string text) {
  // After the erase, at points to the "\n", so the search goes on behind it and each newline loses
  // just one "\r": "\r\r\n" becomes "\r\n".
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

}  // namespace

ProgramResult runSimulator(const std::vector<std::string> &arguments, const std::string &standardInput) {
  // The streams go through files, so that a large output cannot block the child.
  const ScratchDirectory io;
  io.write("stdin", standardInput);
  // CreateProcessA gets no separate program name and takes it from the first token, so the path is
  // quoted as well. It also wants a writable buffer, hence the non-const string.
  std::string commandLine = quotedArgument(KORVALIN_SIM_PATH);
  for (const std::string &argument : arguments) commandLine += " " + quotedArgument(argument);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = openInherited(io.path("stdin"), GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = openInherited(io.path("stdout"), GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = openInherited(io.path("stderr"), GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  // The child holds its own inherited handles by now. Closing these before the check of started
  // releases them on failure too.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) throw std::runtime_error("cannot start " + commandLine);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  // An exception status such as 0xC0000005 is the counterpart of a signal.
  const int exitStatus = code >= 0xC0000000u ? -1 : static_cast<int>(code);
  return ProgramResult{exitStatus, readFile(io.path("stdout")), asWritten(readFile(io.path("stderr")))};
}

ScratchDirectory::ScratchDirectory() {
  // No mkdtemp: the process id and a counter, until a name is new.
  static unsigned counter = 0;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  do {
    // create_directory returns false for a name that already exists, such as one left by an
    // earlier process with the same id, and the loop then tries the next number.
    root_ = temporary / ("korvalin-sim-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
  } while (!std::filesystem::create_directory(root_));
}

#else
namespace {

// The mode 0600 takes effect only with O_CREAT; opening the existing stdin file ignores it.
int openOrDie(const std::filesystem::path &path, int flags) {
  const int descriptor = ::open(path.c_str(), flags, 0600);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path.string());
  return descriptor;
}

// The child's side: limits, streams, then the program.
struct ChildSetup {
  std::uint64_t fileSizeLimit = 0;  // 0: none
};

// Writes the input file, builds argv, forks, lets the child redirect its streams and become the
// simulator, then waits and reads back what it wrote. The results are read before io goes out of
// scope, which deletes the directory.
ProgramResult runWith(const std::vector<std::string> &arguments, const std::string &standardInput,
                      const ChildSetup &setup) {
  // The streams go through files, so that a large output cannot block the child.
  const ScratchDirectory io;
  io.write("stdin", standardInput);
  std::vector<char *> argv;
  std::string program = KORVALIN_SIM_PATH;
  argv.push_back(program.data());
  // execv takes pointers to non-const characters, so argv points into these copies. The vector
  // must not grow once the pointers are taken, since that could move the strings.
  std::vector<std::string> copies = arguments;
  for (std::string &argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Set after the fork, the limit binds the child alone and carries over into the program it
    // executes. It covers the redirected stdout and stderr files as well as those the program
    // opens itself.
    if (setup.fileSizeLimit > 0) {
      const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::dup2(openOrDie(io.path("stdin"), O_RDONLY), 0);
    ::dup2(openOrDie(io.path("stdout"), O_WRONLY | O_CREAT | O_TRUNC), 1);
    ::dup2(openOrDie(io.path("stderr"), O_WRONLY | O_CREAT | O_TRUNC), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // If execv fails, the child ends with 127, which arrives here as an ordinary exit status.
  int status = 0;
  ::waitpid(child, &status, 0);
  return ProgramResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(io.path("stdout")),
                       readFile(io.path("stderr"))};
}

}  // namespace

ProgramResult runSimulator(const std::vector<std::string> &arguments, const std::string &standardInput) {
  return runWith(arguments, standardInput, ChildSetup{});
}

ProgramResult runSimulatorWithFileSizeLimit(const std::vector<std::string> &arguments, std::uint64_t limitBytes) {
  // A limitBytes of 0 would mean no limit, as in ChildSetup.
  return runWith(arguments, "", ChildSetup{limitBytes});
}

// Returns without waiting, so the caller has to pass the process id to awaitEnd, which also
// collects the ended child. No scratch directory is involved: apart from a standardOutput handed
// in, the output is discarded.
int startSimulator(const std::vector<std::string> &arguments, int standardOutput) {
  std::vector<std::string> copies{KORVALIN_SIM_PATH};
  // All strings are in place before the loop below takes pointers to them; a later insertion could
  // move them.
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // No core file from the quit signal.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Opened for reading and writing, this one descriptor can serve as input and as both outputs.
    const int null = openOrDie("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(standardOutput >= 0 ? standardOutput : null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

int awaitEnd(int process, int &exitStatus) {
  int status = 0;
  ::waitpid(process, &status, 0);
  // Exit status 2 gives exitStatus 2 and returns 0; an end by SIGTERM gives exitStatus -1 and
  // returns SIGTERM.
  exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvalin-sim-test-XXXXXX").string();
  // mkdtemp creates the directory and replaces the six X in place, so pattern holds the real name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}
#endif

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing, since an
  // exception leaving a destructor would end the test program.
  std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDirectory::write(const std::string &name, const std::string &content) const {
  // The temporary stream is closed at the end of this statement, so the content is in the file
  // before the path is returned. Binary mode keeps "\n" as it is on Windows.
  std::ofstream(path(name), std::ios::binary) << content;
  return path(name).string();
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  // Directory iteration has no guaranteed order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at every comma and gives quotes no meaning. The first line becomes the names; empty text
// gives a table without names or rows. std::getline yields no field after a trailing comma, so
// "1,2," has two fields.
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
    // A row too short to have this column throws std::out_of_range.
    const std::string &field = row.at(at);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The number must take up the whole field: "1.5x" is refused, and so is an empty field.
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
    // Parsed as an integer and not by way of a double, so values above 2^53 stay exact. A field
    // such as "1.0" is refused, because parsing stops at the point.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) throw std::runtime_error("bad integer " + field);
    values.push_back(value);
  }
  return values;
}

}  // namespace korvalin::sim::testing
