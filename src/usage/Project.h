#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brimwell::usage {

// The project a reply belongs to: the folder under Claude Code's log root that its log lies in,
// as Claude Code named it ("-home-ann-src-app"). The names are interned once for the life of the
// process, so a record carries a 4-byte number instead of a string. Safe to use from any thread.
class Project {
public:
    Project() = default;  // none: a log directly in the root
    explicit Project(std::string_view folder);

    // The folder's name; empty for none.
    std::string folder() const;
    uint32_t id() const { return id_; }

    bool operator==(const Project&) const = default;

    // The folder's name shown as the path it stands for: Claude Code writes a project's path
    // with every character but letters and digits replaced by "-", so "/home/ann/src/app"
    // becomes "-home-ann-src-app". The path is found again by looking for folders under `root`
    // ("/" but in tests) whose names, written that way, make up the folder's name; when none
    // does, the folder's name itself.
    static std::string decode(std::string_view folder, const std::string& root = "/");

private:
    uint32_t id_ = 0;
};

}  // namespace brimwell::usage

template <>
struct std::hash<brimwell::usage::Project> {
    size_t operator()(const brimwell::usage::Project& p) const noexcept { return p.id(); }
};
