// Text from the input or the command line as a message shows it: between
// single quotes, with every byte a terminal would act on or could not show
// (control characters, DEL, bytes that are not UTF-8) written as an escape,
// and a long text cut with "...", so that a message is always one short,
// harmless line whatever the input held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin::sim {

// Characters of the text shown before it is cut.
inline constexpr std::size_t kQuotedCharacters = 48;

// "'text'"; tab, CR and LF as \t, \r, \n, a quote or backslash
// as \' and \\, any other control byte, DEL, a C1 control and a byte outside
// a valid UTF-8 sequence as \xNN.
std::string quotedInput(std::string_view text);

// A file's name as a message shows it: the escapes of quotedInput between
// single quotes, cut only after kMessageCharacters characters, so that the
// name is whole in any message a terminal could show.
std::string quotedFileName(std::string_view path);

// Characters of a message from a library shown before it is cut.
inline constexpr std::size_t kMessageCharacters = 400;

// A message composed by a library from the command line, as it may be shown:
// the same escapes as quotedInput (quotes and backslashes kept as they are),
// cut after kMessageCharacters characters with "...".
std::string printableMessage(std::string_view text);

// The whole text with the same escapes as printableMessage, never cut: for
// labels that must show every character, such as a plot's title.
std::string printableText(std::string_view text);

// Each line of the text escaped as printableText does, the line breaks kept:
// a message of several lines as a terminal may show it.
std::string printableLines(std::string_view text);

// Whether a terminal shows the text as it is: every character is one that
// quotedInput and printableMessage leave unescaped (printable ASCII, or a
// valid UTF-8 sequence of a character from U+00A0 on). A message's lines
// must each pass.
bool isPrintableText(std::string_view text);

}  // namespace korvalin::sim
