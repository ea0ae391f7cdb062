#include "fuzz/support/text_pieces.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvalin::fuzz {

std::string composedText(ByteReader &in, const std::vector<std::string_view> &words, std::size_t maxPieces) {
  static constexpr std::string_view kOdd[] = {"",     " ",    "\t",  "\x1b", "\x07", "\n",   "\r",   "\x7f",
                                              "\xc2\x9b", "\xff", "\xc3\xa9", "\xe2\x80\xae", "'", "\\", std::string_view("\0", 1), "-"};
  std::string text;
  for (std::size_t n = in.pick(maxPieces + 1); n > 0 && !in.empty(); --n) {
    switch (in.pick(8)) {
      case 0: text += kOdd[in.pick(std::size(kOdd))]; break;
      case 1: text += in.text(16); break;
      default: text += words[in.pick(words.size())]; break;
    }
  }
  return text;
}

// Values an option may be given: numbers at the edges of their grammar and
// range, specs of every kind, lists and ranges, shards, names and outside
// text with control bytes.
const std::vector<std::string_view> kArgumentValues = {
    "1", "0", "-1", "+1", "-0", "0.5", ".5", "5.", "1e-400", "1e400", "1e308", "nan", "inf", "-inf", "0x1p3", "1e",
    "", " 1", "+", "+-1", "24", "29", "30", "31", "32", "2147483647", "2147483648", "-2147483649",
    "9223372036854775807", "9223372036854775808", "3", "64", "4.9e-324", "1e-320", "99.99999999999999", "100",
    "first-order:gain=1,tau=10", "first-order:gain=2,tau=0.5", "first-order:gain=1", "first-order:gain=1,tau=1,2,3",
    "second-order:gain=1,wn=0.5,zeta=0.7", "second-order:gain=1,wn=0.1:0.3:0.1,zeta=0:2:1",
    "second-order:gain=1e13,wn=1,zeta=1", "first-order:", "third-order", "0:1@10", "0:1@-1", "1:2@", ":@",
    "0:1:0.1", "0.1:0.5:0.1", "1:1e308:1e307", "0:1e-300:1e-301", "1,2,3", "1,,2", "0:0:0", "1:0:1", "5:1:-2",
    "0:1000000:1", "0:999999:1", "1/1", "2/3", "0/1", "3/2", "1/18446744073709551615", "1/9223372036854775807",
    "csv", "jsonl", "iae", "wraps", "settling-time", "float-rms", "use-local", "true-doubles", "direct", "flags",
    "a/b\nc", "PID", "x.svg", "X.SVG", "out.csv", "-", "\x1b]0;title\x07", "\xff\xfe"};

namespace {

std::string makeWorkDirectory() {
  // tmpfs when there is one: the targets write a file for most inputs.
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                : std::filesystem::temp_directory_path();
  std::string pattern = (base / "korvalin-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

std::string *directory = nullptr;

void removeWorkDirectory() {
  std::error_code ignored;
  if (directory != nullptr) std::filesystem::remove_all(*directory, ignored);
}

}  // namespace

const std::string &workDirectory() {
  if (directory == nullptr) {
    directory = new std::string(makeWorkDirectory());
    std::atexit(removeWorkDirectory);
  }
  return *directory;
}

void writeFile(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) invariantBroken("cannot write the target's own file", path);
}

}  // namespace korvalin::fuzz
