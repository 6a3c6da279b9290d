#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brimwell::usage {

// A model identifier exactly as logged ("claude-sonnet-4-5-20250929"). The texts are interned
// once for the life of the process, so a record carries one pointer instead of a string and
// equal models compare by address. Safe to create from any thread.
class Model {
public:
    Model();  // the empty text
    explicit Model(std::string_view name);

    const std::string& name() const { return *name_; }

    bool operator==(const Model& other) const { return name_ == other.name_; }

private:
    friend struct std::hash<Model>;
    const std::string* name_;
};

}  // namespace brimwell::usage

template <>
struct std::hash<brimwell::usage::Model> {
    size_t operator()(const brimwell::usage::Model& m) const noexcept {
        return std::hash<const void*>()(m.name_);
    }
};
