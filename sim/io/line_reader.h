// Lines of a file or of standard input, read in large blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim {

class LineReader {
 public:
  // Longest line accepted; beyond it the input is refused rather than held.
  static constexpr std::size_t kMaxLineBytes = std::size_t{256} << 20;

  // path "-" reads standard input. Throws UsageError when the file cannot be opened.
  explicit LineReader(const std::string &path);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // The next line without its "\n" or "\r\n"; false at the end of the input.
  // The view stays valid until the next call. Throws UsageError on a read
  // error or a line longer than maxBytes (at most kMaxLineBytes), found
  // before more than about that many bytes are held.
  bool next(std::string_view &line, std::size_t maxBytes = kMaxLineBytes);
  // 1-based number of the line next() returned last.
  std::int64_t lineNumber() const { return lineNumber_; }
  // The name for messages: the path, or "<stdin>".
  const std::string &name() const { return name_; }
  // Share of the input read so far, 0 to 1; negative when its size is unknown.
  double fractionRead() const;

 private:
  bool fill(std::size_t maxBytes);

  std::FILE *file_ = nullptr;
  bool ownsFile_ = false;
  bool atEnd_ = false;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last byte held
  std::int64_t lineNumber_ = 0;
  std::int64_t bytesRead_ = 0;
  std::int64_t totalBytes_ = -1;
};

}  // namespace korvalin::sim
