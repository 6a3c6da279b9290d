#include "usage/Project.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brimwell::usage {
namespace {

struct Interned {
    std::mutex mutex;
    std::deque<std::string> names{std::string()};  // by number; 0 is none
    std::unordered_map<std::string_view, uint32_t> numbers{{std::string_view(), 0}};
};

Interned& interned() {
    static Interned* table = new Interned;  // lives until exit; records may outlive statics
    return *table;
}

// A name as Claude Code writes it into a project's folder name.
std::string encoded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return out;
}

// The path under `dir` whose names, encoded and joined with "-", make `rest` (the encoded path
// after `dir`'s own "-"). Folders whose encoded names lead the way are tried in turn, so that
// "my-app" and "my/app" are both found; a few levels of a few folders each are all it reads.
std::optional<std::string> find(const std::string& dir, std::string_view rest, int depth) {
    if (depth > 64) return std::nullopt;
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string code = encoded(name);
        if (rest == code ||
            (rest.size() > code.size() && rest.starts_with(code) && rest[code.size()] == '-'))
            candidates.emplace_back(name);
    }
    closedir(d);
    // The longest name first: it leaves the least to guess.
    std::sort(candidates.begin(), candidates.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& name : candidates) {
        const std::string path = dir + "/" + name;
        if (rest.size() == name.size()) return path;
        if (auto found = find(path, rest.substr(name.size() + 1), depth + 1)) return found;
    }
    return std::nullopt;
}

}  // namespace

Project::Project(std::string_view folder) {
    Interned& table = interned();
    std::lock_guard lock(table.mutex);
    if (auto it = table.numbers.find(folder); it != table.numbers.end()) {
        id_ = it->second;
        return;
    }
    id_ = static_cast<uint32_t>(table.names.size());
    table.numbers.emplace(table.names.emplace_back(folder), id_);  // deque elements never move
}

std::string Project::folder() const {
    Interned& table = interned();
    std::lock_guard lock(table.mutex);
    return table.names[id_];
}

std::string Project::decode(std::string_view folder, const std::string& root) {
    if (folder.size() < 2 || folder.front() != '-') return std::string(folder);
    const std::string base = root == "/" ? std::string() : root;
    if (auto found = find(base, folder.substr(1), 0)) return found->substr(base.size());
    return std::string(folder);
}

}  // namespace brimwell::usage
