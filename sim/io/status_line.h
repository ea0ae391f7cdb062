// One line of progress on standard error, rewritten in place and cleared at
// the end, shown only when standard error is a terminal: the one home of the
// terminal check and of the escapes that rewrite and clear the line.
#pragma once

#include <cstdio>
#include <string_view>

namespace korvalin::sim {

class StatusLine {
 public:
  // Standard error, shown only when it is a terminal.
  StatusLine();
  // Any stream, shown when enabled says so.
  StatusLine(std::FILE *stream, bool enabled);
  // Clears the line if one was shown, so the messages that follow start clean.
  ~StatusLine();
  StatusLine(const StatusLine &) = delete;
  StatusLine &operator=(const StatusLine &) = delete;

  bool enabled() const { return enabled_; }
  // Replaces the line shown with text (one line, composed by the program).
  void show(std::string_view text);

 private:
  std::FILE *stream_;
  bool enabled_;
  bool shown_ = false;
};

}  // namespace korvalin::sim
