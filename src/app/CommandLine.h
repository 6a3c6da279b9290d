#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Arguments.h"

// One parser for every command: a table of commands, each with the values that follow it, the
// options it takes anywhere on the line and a line of help. The table checks every value before
// a command runs, says precisely what is wrong otherwise, and writes --help (and so the manual
// page), so that the three cannot drift apart.
namespace brimwell::app {

class CommandLine {
public:
    // How a value is read: what it must be (for errors and help) and the reading itself, which
    // gives nothing for a text that is not such a value.
    struct Kind {
        std::string what;  // "a whole number from 1 to 366"
        std::function<std::optional<Arguments::Value>(std::string_view)> read;
    };

    // A value named in help and errors ("PATH"), which follows its command or option.
    struct Value {
        std::string name;
        Kind kind;
        bool optional = false;  // only the last of a command's values
    };

    // An option of a command, anywhere on the line: a switch, or with one value after it.
    struct Option {
        std::string name;
        std::optional<Value> value;
        std::string help;
    };

    struct Command {
        std::string section;  // the heading it is listed under in the help
        std::string name;
        std::vector<Value> values;
        std::vector<Option> options;
        std::string help;
        std::function<int(const Arguments&)> run;
        bool anywhere = false;  // runs wherever it stands, whatever else is given (--help)
    };

    // A command line read: the command with its arguments, or the problem with the line.
    struct Request {
        const Command* command = nullptr;
        Arguments arguments;
        std::string problem;
    };

    // Any text but an empty one.
    static Kind text(std::string what);
    // An optional sign and decimal digits only, from `min` to `max`; an unreadable text means
    // `fallback` when there is one.
    static Kind wholeNumber(long long min, long long max,
                            std::optional<long long> fallback = std::nullopt);
    // A decimal number ("1", "-0.5", ".25", "2e-3"); anything else means `fallback`.
    static Kind decimal(double fallback);

    CommandLine(std::string title, std::vector<Command> commands, std::string footer);

    // Reads `args` (without the program's name). Values never begin with "--".
    Request parse(const std::vector<std::string>& args) const;
    // The text of --help: the title, every command with its options, the footer.
    std::string help() const;

private:
    const Command* command(std::string_view name) const;
    const Option* option(std::string_view name) const;
    std::string takers(std::string_view option, const std::string* help = nullptr) const;

    std::string title_;
    std::vector<Command> commands_;
    std::string footer_;
};

// Counts and sizes: an optional sign, then decimal digits only, within the 64-bit range.
std::optional<long long> parseInteger(std::string_view text);

// A decimal number such as "1", "-0.5", ".25" or "2e-3"; nothing for anything else, including
// "nan", "inf", hexadecimal forms, surrounding blanks and numbers too large for a double.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace brimwell::app
