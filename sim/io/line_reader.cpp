// Lines of a file or of standard input, read in large blocks.
#include "sim/io/line_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

// The first block. The fuzz build makes it a few bytes, so that lines
// across blocks and the growth of the buffer are common there, and no
// input pays for a megabyte it does not use.
#ifdef KORVALIN_LINE_READER_BLOCK_BYTES
constexpr std::size_t kBlockBytes = KORVALIN_LINE_READER_BLOCK_BYTES;
#else
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
#endif

}  // namespace

LineReader::LineReader(const std::string &path) : name_(path == "-" ? "<stdin>" : path), buffer_(kBlockBytes) {
  if (path == "-") {
#ifdef _WIN32
    // Binary, as the files are: text mode would drop \r and stop at a ^Z.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    file_ = stdin;
    return;
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) throw UsageError("cannot open input " + quotedFileName(path) + ": " + std::strerror(errno));
  ownsFile_ = true;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!error) totalBytes_ = static_cast<std::int64_t>(size);
}

LineReader::~LineReader() {
  if (ownsFile_) std::fclose(file_);
}

// Moves the unread bytes to the front, grows the buffer when it is full,
// and reads as much as fits. False when nothing more came.
bool LineReader::fill(std::size_t maxBytes) {
  if (atEnd_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // The buffer holds only the unfinished line now.
  if (end_ >= maxBytes) {
    throw UsageError(name_ + ":" + std::to_string(lineNumber_ + 1) + ":1: line longer than " +
                     std::to_string(maxBytes >> 20) + " MiB");
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  if (got == 0) {
    if (std::ferror(file_)) throw UsageError("error reading " + quotedFileName(name_) + ": " + std::strerror(errno));
    atEnd_ = true;
    return false;
  }
  end_ += got;
  bytesRead_ += static_cast<std::int64_t>(got);
  return true;
}

bool LineReader::next(std::string_view &line, std::size_t maxBytes) {
  std::size_t searchFrom = begin_;
  while (true) {
    const void *newline = std::memchr(buffer_.data() + searchFrom, '\n', end_ - searchFrom);
    if (newline != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char *>(newline) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      break;
    }
    const std::size_t scanned = end_ - begin_;
    if (!fill(maxBytes)) {
      if (begin_ == end_) return false;
      // The last line has no newline.
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      break;
    }
    searchFrom = begin_ + scanned;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++lineNumber_;
  return true;
}

double LineReader::fractionRead() const {
  if (totalBytes_ <= 0) return -1.0;
  const auto unread = static_cast<std::int64_t>(end_ - begin_);
  return static_cast<double>(bytesRead_ - unread) / static_cast<double>(totalBytes_);
}

}  // namespace korvalin::sim
