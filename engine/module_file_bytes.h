// A module file's bytes as the checks before loading read them: on demand,
// bounded by the file's size, little-endian as both platforms store headers.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace korvalin::engine {

// The file's bytes, read on demand; a range beyond the end reads as absent.
class FileBytes {
 public:
  explicit FileBytes(const std::string &path) : in_(path, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  bool opened() const { return static_cast<bool>(in_); }
  std::uint64_t size() const { return size_; }
  // True when [offset, offset + length) lies within the file.
  bool holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // length bytes at offset, or none when they are not all in the file.
  bool read(std::uint64_t offset, std::size_t length, std::vector<unsigned char> &bytes) {
    if (!holds(offset, length)) return false;
    bytes.resize(length);
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(length));
    return static_cast<std::size_t>(in_.gcount()) == length;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

inline std::uint64_t little(const std::vector<unsigned char> &bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes[at + i - 1];
  return value;
}

}  // namespace korvalin::engine
