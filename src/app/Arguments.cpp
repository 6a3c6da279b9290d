/*
 * Stores each command's parsed values and options by name and answers lookups by name, with an
 * empty text or 0 for names never set.
 */
#include "app/Arguments.h"

namespace brimwell::app {

namespace {

// A single static empty value, so text() can hand back a reference that stays valid when the name
// is absent.
const Arguments::Value& absent() {
    static const Arguments::Value none;
    return none;
}

}  // namespace

void Arguments::set(const std::string& name, Value value) {
    given_[name] = std::move(value);
}

bool Arguments::has(std::string_view name) const {
    return given_.find(name) != given_.end();
}

const std::string& Arguments::text(std::string_view name) const {
    auto it = given_.find(name);
    return it == given_.end() ? absent().text : it->second.text;
}

double Arguments::number(std::string_view name) const {
    auto it = given_.find(name);
    return it == given_.end() ? 0 : it->second.number;
}

long long Arguments::integer(std::string_view name) const {
    return static_cast<long long>(number(name));
}

}  // namespace brimwell::app
