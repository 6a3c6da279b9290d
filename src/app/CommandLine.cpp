#include "app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/TextWidth.h"
#include "platform/Translate.h"

namespace brimwell::app {

namespace {

using platform::fill;
using platform::translate;

// The column where help texts begin, and the width they are wrapped to.
constexpr size_t kHelpColumn = 39;
constexpr size_t kWidth = 98;

bool looksLikeName(std::string_view arg) {
    return arg.starts_with("--");
}

std::string shownValue(std::string_view text) {
    return text.empty() ? "\"\"" : std::string(text);
}

// `label` in the first column and `help` beside it (below it when the label is too wide),
// wrapped at word boundaries.
std::string entry(const std::string& label, const std::string& help) {
    std::string out = label;
    if (help.empty()) return out + "\n";
    if (out.size() + 2 > kHelpColumn)
        out += "\n" + std::string(kHelpColumn, ' ');
    else
        out.resize(kHelpColumn, ' ');
    size_t column = kHelpColumn;
    size_t at = 0;
    bool first = true;
    while (at < help.size()) {
        size_t end = help.find(' ', at);
        if (end == std::string::npos) end = help.size();
        const std::string_view word(help.data() + at, end - at);
        const size_t wide = platform::TextWidth::columns(word);
        if (!first && column + 1 + wide > kWidth) {
            out += "\n" + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += wide;
        first = false;
        at = end + 1;
    }
    return out + "\n";
}

std::string usage(const CommandLine::Command& command) {
    std::string out = command.name;
    for (const auto& value : command.values)
        out += value.optional ? " [" + value.name + "]" : " " + value.name;
    for (const auto& option : command.options)
        out += " [" + option.name + (option.value ? " " + option.value->name : "") + "]";
    return out;
}

// Reads the value `wanted` of `owner` (a command, or an option when `ofOption`) at args[i] into
// `into`, under the option's name or the value's, moving i past it; the problem otherwise.
std::optional<std::string> readValue(const std::vector<std::string>& args, size_t& i,
                                     const std::string& owner, const CommandLine::Value& wanted,
                                     bool ofOption, Arguments& into) {
    if (i >= args.size() || looksLikeName(args[i])) {
        if (wanted.optional) return std::nullopt;
        // TRANSLATORS: an option, its value's name and what the value must be:
        // "--render-icon needs SIZE: a whole number from 1 to 8192".
        return fill(translate("%s needs %s: %s"), {owner, wanted.name, wanted.kind.what});
    }
    auto value = wanted.kind.read(args[i]);
    if (!value) {
        const std::string label = ofOption ? owner : owner + " " + wanted.name;
        // TRANSLATORS: an option, what its value must be and the value given:
        // "--days takes a whole number from 1 to 366, not 0".
        return fill(translate("%s takes %s, not %s"),
                    {label, wanted.kind.what, shownValue(args[i])});
    }
    into.set(ofOption ? owner : wanted.name, *value);
    ++i;
    return std::nullopt;
}

}  // namespace

CommandLine::Kind CommandLine::text(std::string what) {
    return {std::move(what), [](std::string_view text) -> std::optional<Arguments::Value> {
                if (text.empty()) return std::nullopt;
                return Arguments::Value{std::string(text)};
            }};
}

CommandLine::Kind CommandLine::wholeNumber(long long min, long long max,
                                           std::optional<long long> fallback) {
    std::string what =
        fill(translate("a whole number from %s to %s"), {std::to_string(min), std::to_string(max)});
    return {std::move(what), [=](std::string_view text) -> std::optional<Arguments::Value> {
                std::optional<long long> n = parseInteger(text);
                if (!n) n = fallback;
                if (!n || *n < min || *n > max) return std::nullopt;
                return Arguments::Value{std::string(text), static_cast<double>(*n)};
            }};
}

CommandLine::Kind CommandLine::decimal(double fallback) {
    return {translate("a decimal number"),
            [=](std::string_view text) -> std::optional<Arguments::Value> {
                return Arguments::Value{std::string(text), parseDecimal(text).value_or(fallback)};
            }};
}

CommandLine::CommandLine(std::string title, std::vector<Command> commands, std::string footer)
    : title_(std::move(title)), commands_(std::move(commands)), footer_(std::move(footer)) {
}

const CommandLine::Command* CommandLine::command(std::string_view name) const {
    for (const auto& command : commands_)
        if (command.name == name) return &command;
    return nullptr;
}

const CommandLine::Option* CommandLine::option(std::string_view name) const {
    for (const auto& command : commands_)
        for (const auto& option : command.options)
            if (option.name == name) return &option;
    return nullptr;
}

// The commands that take `option` (with that help, when given): "--report", "--a or --b",
// "--a, --b or --c".
std::string CommandLine::takers(std::string_view option, const std::string* help) const {
    std::vector<std::string> names;
    for (const auto& command : commands_)
        for (const auto& taken : command.options)
            if (taken.name == option && (!help || taken.help == *help))
                names.push_back(command.name);
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // TRANSLATORS: " or " between the last two of a list, ", " between the others, as in
        // "--a, --b or --c"; ", " also separates a reset from its pace.
        if (i > 0) out += i + 1 == names.size() ? translate(" or ") : translate(", ");
        out += names[i];
    }
    return out;
}

CommandLine::Request CommandLine::parse(const std::vector<std::string>& args) const {
    Request request;
    for (const auto& arg : args) {
        if (const Command* found = command(arg); found && found->anywhere) {
            request.command = found;
            return request;
        }
    }
    auto fail = [&](std::string problem) {
        request.command = nullptr;
        request.problem = std::move(problem);
        return request;
    };
    // Several commands on one line: the first in the table's order wins (the same command
    // twice: its first occurrence), as the render commands always did. The others' values are
    // still read, so that they are not taken for stray arguments.
    Arguments values;                  // the winning command's
    std::vector<std::string> options;  // as given, checked once the command is known
    Arguments optionValues;
    for (size_t i = 0; i < args.size();) {
        const std::string& arg = args[i++];
        if (const Command* found = command(arg)) {
            Arguments read;
            for (const auto& value : found->values)
                if (auto problem = readValue(args, i, arg, value, false, read))
                    return fail(*problem);
            if (!request.command || found < request.command) {
                request.command = found;
                values = std::move(read);
            }
        } else if (const Option* given = option(arg)) {
            if (given->value) {
                if (auto problem = readValue(args, i, arg, *given->value, true, optionValues))
                    return fail(*problem);
            } else {
                optionValues.set(arg, {});
            }
            for (const auto& earlier : options)
                if (earlier == arg) return fail(fill(translate("%s is given twice"), {arg}));
            options.push_back(arg);
        } else if (arg.starts_with('-')) {
            return fail(fill(translate("Unknown option: %s"), {arg}));
        } else {
            return fail(fill(translate("Unexpected argument: %s"), {arg}));
        }
    }
    for (const auto& [name, value] : optionValues.all()) values.set(name, value);
    request.arguments = std::move(values);
    for (const auto& name : options) {
        bool taken = false;
        if (request.command)
            for (const auto& option : request.command->options) taken |= option.name == name;
        // TRANSLATORS: an option, then the commands it goes with: "--days needs --report".
        if (!taken) return fail(fill(translate("%s needs %s"), {name, takers(name)}));
    }
    return request;
}

std::string CommandLine::help() const {
    std::string out = title_;
    std::string section;
    std::vector<std::string> explained;  // options shown once, where first met
    for (const auto& command : commands_) {
        if (command.section != section) {
            section = command.section;
            out += "\n" + section + "\n";
        }
        out += entry("  " + usage(command), command.help);
        for (const auto& option : command.options) {
            const std::string key = option.name + "\n" + option.help;
            if (std::find(explained.begin(), explained.end(), key) != explained.end()) continue;
            explained.push_back(key);
            out += entry(
                "      " + option.name + (option.value ? " " + option.value->name : ""),
                // TRANSLATORS: the commands an option goes with, then what it does.
                fill(translate("with %s: %s"), {takers(option.name, &option.help), option.help}));
        }
    }
    return out + "\n" + footer_;
}

std::optional<long long> parseInteger(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view number = negative ? text : digits;
    long long value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text) {
    // Signs, digits, one point and one exponent only: this keeps out "nan", "inf", hexadecimal
    // and blanks, which the C parser would take.
    if (text.empty() || text.find_first_not_of("+-0123456789.eE") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace brimwell::app
