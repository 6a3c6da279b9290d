#pragma once

#include <map>
#include <string>
#include <string_view>

// What the command line gave a command, read and checked: its values (by their names, "PATH",
// "SIZE") and its options (by their names, "--days"; a switch with an empty value).
namespace brimwell::app {

class Arguments {
public:
    struct Value {
        std::string text;   // as given
        double number = 0;  // the number it reads as, for a number; its fallback when unreadable
    };

    void set(const std::string& name, Value value);
    bool has(std::string_view name) const;
    // The value given under `name`; an empty one when absent.
    const std::string& text(std::string_view name) const;
    double number(std::string_view name) const;
    long long integer(std::string_view name) const;
    const std::map<std::string, Value, std::less<>>& all() const { return given_; }

private:
    std::map<std::string, Value, std::less<>> given_;
};

}  // namespace brimwell::app
