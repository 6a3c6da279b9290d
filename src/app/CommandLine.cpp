#include "app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace brimwell::app {

namespace {

// The column where help texts begin, and the width they are wrapped to.
constexpr size_t kHelpColumn = 39;
constexpr size_t kWidth = 98;

bool looksLikeName(std::string_view arg) {
    return arg.starts_with("--");
}

std::string quoted(std::string_view text) {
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
        if (!first && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
            first = true;
        }
        if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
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

// Reads the value `spec` of `owner` (a command, or an option when `ofOption`) at args[i] into
// `into`, under the option's name or the value's, moving i past it; the problem otherwise.
std::optional<std::string> readValue(const std::vector<std::string>& args, size_t& i,
                                     const std::string& owner, const CommandLine::Value& spec,
                                     bool ofOption, Arguments& into) {
    if (i >= args.size() || looksLikeName(args[i])) {
        if (spec.optional) return std::nullopt;
        return owner + " needs " + spec.name + ": " + spec.kind.what;
    }
    auto value = spec.kind.read(args[i]);
    if (!value) {
        const std::string label = ofOption ? owner : owner + " " + spec.name;
        return label + " takes " + spec.kind.what + ", not " + quoted(args[i]);
    }
    into.set(ofOption ? owner : spec.name, *value);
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
    std::string what = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    return {std::move(what), [=](std::string_view text) -> std::optional<Arguments::Value> {
                std::optional<long long> n = parseInteger(text);
                if (!n) n = fallback;
                if (!n || *n < min || *n > max) return std::nullopt;
                return Arguments::Value{std::string(text), static_cast<double>(*n)};
            }};
}

CommandLine::Kind CommandLine::decimal(double fallback) {
    return {"a decimal number", [=](std::string_view text) -> std::optional<Arguments::Value> {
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
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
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
                if (earlier == arg) return fail(arg + " is given twice");
            options.push_back(arg);
        } else if (arg.starts_with('-')) {
            return fail("Unknown option: " + arg);
        } else {
            return fail("Unexpected argument: " + arg);
        }
    }
    for (const auto& [name, value] : optionValues.all()) values.set(name, value);
    request.arguments = std::move(values);
    for (const auto& name : options) {
        bool taken = false;
        if (request.command)
            for (const auto& option : request.command->options) taken |= option.name == name;
        if (!taken) return fail(name + " needs " + takers(name));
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
            out += entry("      " + option.name + (option.value ? " " + option.value->name : ""),
                         "with " + takers(option.name, &option.help) + ": " + option.help);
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
