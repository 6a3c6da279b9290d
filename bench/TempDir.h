#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace brimwell::bench {

// A folder of its own under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string path =
            std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/brimwell-bench-XXXXXX";
        if (!mkdtemp(path.data())) std::abort();
        path_ = path;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace brimwell::bench
