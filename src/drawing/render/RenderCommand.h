#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The headless render commands: they write PNG files of the icon, the card, its frames and the
// dial pictures without starting the tray application or opening any window.
namespace brimwell::drawing::render {

// Counts and sizes: an optional sign, then decimal digits only, within the 64-bit range.
std::optional<long long> parseInteger(std::string_view text);

// A decimal number such as "1", "-0.5", ".25" or "2e-3"; nothing for anything else, including
// "nan", "inf", hexadecimal forms, surrounding blanks and numbers too large for a double.
std::optional<double> parseDecimal(std::string_view text);

// More "--render-card-frames" frames than this are refused (nothing written, status 1).
inline constexpr long long maxCardFrames = 10000;

// Looks through `args` (args[0] is the program) for the render commands in their order of
// precedence; the first one present with enough arguments after it runs. Returns its exit
// status, or nothing when none applies and the application should start. Before rendering, the
// output is checked (its folder exists, it is not a folder, it can be written) and so are the
// size and count; a problem there, or a file that could not be written, is printed on standard
// error ("Couldn't write PATH: reason", or what is wrong with the argument) with status 1. A
// frame count of 0 writes nothing, with status 0.
std::optional<int> runRenderCommand(const std::vector<std::string>& args);
std::optional<int> runRenderCommand(int argc, char** argv);

}  // namespace brimwell::drawing::render
