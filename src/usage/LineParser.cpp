#include "usage/LineParser.h"

#include <limits>
#include <optional>

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "platform/IsoDate.h"

namespace brimwell::usage {
namespace {

static_assert(LineParser::padding >= simdjson::SIMDJSON_PADDING);

// After a line longer than this, the parser's memory is given back at the next `release`.
constexpr size_t kKeptCapacity = 16u << 20;

// A count read as a double: truncated toward zero, held at the ends of the 64-bit range.
int64_t truncated(double value) {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (value >= limit) return std::numeric_limits<int64_t>::max();
    if (value <= -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int64_t saturated(uint64_t value) {
    constexpr uint64_t max = std::numeric_limits<int64_t>::max();
    return value > max ? static_cast<int64_t>(max) : static_cast<int64_t>(value);
}

// The same few questions asked of the two JSON trees the parser uses: simdjson's, for almost
// every line, and nlohmann's, for the lines simdjson refuses only for a number it cannot hold.
struct Fast {
    simdjson::dom::element e;
};

bool isObject(Fast v) {
    return v.e.is_object();
}
std::optional<Fast> member(Fast object, std::string_view key) {
    simdjson::dom::element value;
    if (object.e[key].get(value)) return std::nullopt;
    return Fast{value};
}
std::optional<std::string_view> text(Fast v) {
    std::string_view value;
    if (v.e.get_string().get(value)) return std::nullopt;
    return value;
}
// A count, or nothing when the number is below zero (no reply spends negative tokens).
std::optional<int64_t> count(Fast v) {
    switch (v.e.type()) {
        case simdjson::dom::element_type::INT64: {
            int64_t value = v.e.get_int64().value_unsafe();
            return value < 0 ? std::nullopt : std::optional(value);
        }
        case simdjson::dom::element_type::UINT64:
            return saturated(v.e.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE: {
            double value = v.e.get_double().value_unsafe();
            return value < 0 ? std::nullopt : std::optional(truncated(value));
        }
        default:
            return 0;
    }
}

struct Tree {
    const nlohmann::json* j;
};

bool isObject(Tree v) {
    return v.j->is_object();
}
std::optional<Tree> member(Tree object, std::string_view key) {
    if (!object.j->is_object()) return std::nullopt;
    auto it = object.j->find(key);
    if (it == object.j->end()) return std::nullopt;
    return Tree{&*it};
}
std::optional<std::string_view> text(Tree v) {
    if (!v.j->is_string()) return std::nullopt;
    return std::string_view(v.j->get_ref<const std::string&>());
}
std::optional<int64_t> count(Tree v) {
    if (v.j->is_number_unsigned()) return saturated(v.j->get<uint64_t>());
    if (v.j->is_number_integer()) {
        int64_t value = v.j->get<int64_t>();
        return value < 0 ? std::nullopt : std::optional(value);
    }
    if (v.j->is_number_float()) {
        double value = v.j->get<double>();
        return value < 0 ? std::nullopt : std::optional(truncated(value));
    }
    return 0;
}

template <class Json>
std::string_view textOrEmpty(const std::optional<Json>& value) {
    if (!value) return {};
    return text(*value).value_or(std::string_view());
}

// A missing or non-numeric count is 0; a negative one makes the line invalid (nothing).
template <class Json>
std::optional<int64_t> countOrZero(const std::optional<Json>& value) {
    return value ? count(*value) : 0;
}

template <class Json>
bool extract(Json root, LineParser::Reply& reply) {
    if (!isObject(root)) return false;
    auto type = member(root, "type");
    if (!type || text(*type) != std::optional<std::string_view>("assistant")) return false;
    auto message = member(root, "message");
    if (!message || !isObject(*message)) return false;
    auto usage = member(*message, "usage");
    if (!usage || !isObject(*usage)) return false;
    auto model = member(*message, "model");
    std::optional<std::string_view> modelText = model ? text(*model) : std::nullopt;
    if (!modelText || *modelText == "<synthetic>") return false;
    auto stamp = member(root, "timestamp");
    std::optional<std::string_view> stampText = stamp ? text(*stamp) : std::nullopt;
    if (!stampText) return false;
    auto date = platform::IsoDate::parseWithFraction(*stampText);
    if (!date) date = platform::IsoDate::parsePlain(*stampText);
    if (!date) return false;

    auto input = countOrZero(member(*usage, "input_tokens"));
    auto output = countOrZero(member(*usage, "output_tokens"));
    auto cacheWrite = countOrZero(member(*usage, "cache_creation_input_tokens"));
    auto cacheRead = countOrZero(member(*usage, "cache_read_input_tokens"));
    if (!input || !output || !cacheWrite || !cacheRead) return false;

    reply.date = *date;
    reply.model = *modelText;
    reply.messageId = textOrEmpty(member(*message, "id"));
    reply.requestId = textOrEmpty(member(root, "requestId"));
    reply.input = *input;
    reply.output = *output;
    reply.cacheWrite = *cacheWrite;
    reply.cacheRead = *cacheRead;
    return true;
}

}  // namespace

// clang-tidy 14 blames the implicit constructors; the parser and the json only move, which does
// not throw.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct LineParser::Impl {
    simdjson::dom::parser fast;
    nlohmann::json tree;
};

LineParser::LineParser() : impl_(std::make_unique<Impl>()) {
}

LineParser::~LineParser() = default;

bool LineParser::parse(std::string_view line, Reply& reply) {
    simdjson::dom::element root;
    const auto error = impl_->fast.parse(line.data(), line.size(), false).get(root);
    if (!error) return extract(Fast{root}, reply);
    // simdjson refuses valid JSON whose integers leave 64 bits; nlohmann reads those as doubles.
    // Every other refusal is a line that is not one JSON object.
    if (error != simdjson::NUMBER_ERROR) return false;
    impl_->tree = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    const bool found = !impl_->tree.is_discarded() && extract(Tree{&impl_->tree}, reply);
    if (!found) impl_->tree = nullptr;
    return found;
}

void LineParser::release() {
    if (impl_->fast.capacity() > kKeptCapacity) impl_->fast = simdjson::dom::parser();
    impl_->tree = nullptr;
}

}  // namespace brimwell::usage
