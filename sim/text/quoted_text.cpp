// Text from the input or the command line as a message shows it.
#include "sim/text/quoted_text.h"

namespace korvalin::sim {

namespace {

// The length of the valid UTF-8 sequence of a printable character (U+00A0
// and above) at the start of text; 0 when there is none.
std::size_t printableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    point = (point << 6) | (byte(i) & 0x3Fu);
  }
  // Overlong forms, surrogates, beyond U+10FFFF and the C1 controls.
  const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < lowest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF || point < 0xA0) return 0;
  return length;
}

// The text with every byte a terminal would act on or could not show
// escaped, cut after the given number of characters; between quotes, a quote
// or backslash is escaped too.
std::string escaped(std::string_view text, std::size_t maxCharacters, bool betweenQuotes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < text.size() && characters < maxCharacters) {
    const auto c = static_cast<unsigned char>(text[at]);
    ++characters;
    if (c >= 0x20 && c < 0x7F) {
      if (betweenQuotes && (c == '\'' || c == '\\')) shown += '\\';
      shown += static_cast<char>(c);
      ++at;
      continue;
    }
    if (const std::size_t length = c >= 0x80 ? printableSequence(text.substr(at)) : 0; length > 0) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    switch (c) {
      case '\t': shown += "\\t"; break;
      case '\r': shown += "\\r"; break;
      case '\n': shown += "\\n"; break;
      default:
        shown += "\\x";
        shown += kHex[c >> 4];
        shown += kHex[c & 0x0Fu];
    }
    ++at;
  }
  if (at < text.size()) shown += "...";
  return shown;
}

}  // namespace

std::string quotedInput(std::string_view text) {
  std::string quoted = "'";
  quoted += escaped(text, kQuotedCharacters, true);
  quoted += '\'';
  return quoted;
}

std::string quotedFileName(std::string_view path) { return "'" + escaped(path, kMessageCharacters, true) + "'"; }

std::string printableMessage(std::string_view text) { return escaped(text, kMessageCharacters, false); }

std::string printableText(std::string_view text) { return escaped(text, text.size(), false); }

std::string printableLines(std::string_view text) {
  std::string shown;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    shown += printableText(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return shown;
    shown += '\n';
    start = end + 1;
  }
}

bool isPrintableText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = c >= 0x20 && c < 0x7F ? 1 : c >= 0x80 ? printableSequence(text.substr(at)) : 0;
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace korvalin::sim
