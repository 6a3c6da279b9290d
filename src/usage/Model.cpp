#include "usage/Model.h"

#include <mutex>
#include <unordered_set>

namespace brimwell::usage {
namespace {

struct Interned {
    std::mutex mutex;
    std::unordered_set<std::string> names;  // nodes never move or die, so pointers stay valid
};

Interned& interned() {
    static Interned* table = new Interned;  // lives until exit; records may outlive statics
    return *table;
}

const std::string* intern(std::string_view name) {
    Interned& table = interned();
    std::lock_guard lock(table.mutex);
    return &*table.names.emplace(name).first;
}

}  // namespace

Model::Model() : Model(std::string_view()) {
}

Model::Model(std::string_view name) : name_(intern(name)) {
}

}  // namespace brimwell::usage
