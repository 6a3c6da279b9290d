#include "statusline/ExactJson.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/JsonDepth.h"
#include "platform/Translate.h"

namespace brimwell::statusline::ExactJson {
namespace {

using nlohmann::json;

// Builds the value from the parser's events, like the library's own builder, except that a
// number the library would turn into a double keeps its text.
// clang-tidy 14 blames the implicit constructors, which only make or move a json, a string and
// a vector (none of which throws on a move).
// NOLINTNEXTLINE(bugprone-exception-escape)
class Builder {
public:
    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t, const json::string_t& text) {
        return put(
            json::binary(json::binary_t::container_type(text.begin(), text.end()), rawNumber));
    }
    bool string(json::string_t& value) { return put(std::move(value)); }
    bool binary(json::binary_t&) { return false; }  // the text parser never reports one
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        errorAt_ = position;
        return false;
    }

    json& root() { return root_; }
    std::size_t errorAt() const { return errorAt_; }
    bool tooDeep() const { return tooDeep_; }

private:
    json* insert(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[key_];  // a repeated key keeps its last value
        slot = std::move(value);
        return &slot;
    }
    bool put(json value) {
        insert(std::move(value));
        return true;
    }
    bool open(json container) {
        // Refused at once, before the tree grows: nothing Claude Code writes nests like that.
        if (open_.size() >= platform::JsonDepth::maxLevels) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back(insert(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json root_;
    std::vector<json*> open_;
    std::string key_;
    std::size_t errorAt_ = 0;
    bool tooDeep_ = false;
};

void indent(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write(const json& value, bool pretty, int depth, std::string& out) {
    switch (value.type()) {
        case json::value_t::object:
        case json::value_t::array: {
            const bool object = value.is_object();
            out += object ? '{' : '[';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ',';
                first = false;
                indent(out, pretty, depth + 1);
                if (object) {
                    out += json(it.key()).dump();
                    out += pretty ? ": " : ":";
                }
                write(it.value(), pretty, depth + 1, out);
            }
            if (!first) indent(out, pretty, depth);
            out += object ? '}' : ']';
            return;
        }
        case json::value_t::binary: {
            const auto& bytes = value.get_binary();
            if (!bytes.has_subtype() || bytes.subtype() != rawNumber)
                throw std::runtime_error("Binary data can't be written as JSON.");
            out.append(bytes.begin(), bytes.end());
            return;
        }
        default:
            out += value.dump(-1, ' ', false, json::error_handler_t::strict);
    }
}

}  // namespace

json parse(std::string_view bytes, const std::string& name) {
    Builder builder;
    if (json::sax_parse(bytes.begin(), bytes.end(), &builder)) return std::move(builder.root());
    if (builder.tooDeep()) {
        // TRANSLATORS: a file, then the most levels of nesting it may have.
        throw std::runtime_error(platform::fill(
            platform::translate(
                "Couldn't read %s: arrays and objects nested more than %s levels deep"),
            {name, std::to_string(platform::JsonDepth::maxLevels)}));
    }
    // The parser reports how many bytes it had read; the fault is in the last of them.
    std::size_t at = std::min(builder.errorAt(), bytes.size());
    std::string_view before = bytes.substr(0, at > 0 ? at - 1 : 0);
    std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    std::size_t lineStart = before.rfind('\n');
    std::size_t column =
        before.size() - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    // TRANSLATORS: a file, then the line and column where it stops being JSON.
    throw std::runtime_error(
        platform::fill(platform::translate("Couldn't read %s: not valid JSON (line %s, column %s)"),
                       {name, std::to_string(line), std::to_string(column)}));
}

std::string dump(const json& value, bool pretty) {
    std::string out;
    write(value, pretty, 0, out);
    return out;
}

}  // namespace brimwell::statusline::ExactJson
