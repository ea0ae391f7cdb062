// What a newcomer needs from CLI11's fault: the option they mistyped with
// the nearest real one, or the option that lacks its value with what it takes.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim {

// Edits (insertions, deletions, changes) that turn one name into the other.
std::size_t editDistance(std::string_view a, std::string_view b);

// The message for a fault of app's parse of argv; an unknown option is
// matched against app's long options and otherOptions ("--name"), those of
// a command that passes the rest of its command line to app.
std::string parseFault(const CLI::ParseError &error, const CLI::App &app, int argc, const char *const *argv,
                       const std::vector<std::string> &otherOptions = {});

}  // namespace korvalin::sim
