#include "usage/Scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brimwell::usage {
namespace {

constexpr size_t kMinLine = 41;  // shorter lines cannot hold a reply and are never parsed
constexpr std::string_view kTag = LineParser::usageTag;

// The first occurrence of the usage tag in [p, end), or nullptr. Most bytes of a log are tool
// output and prompts, so this search sees every byte and must run near memory speed: it tests
// 16 positions at a time for the tag's first, fifth and last bytes and compares only there.
const char* findTag(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i g = _mm_set1_epi8('g');
    while (end - p >= 16 + static_cast<std::ptrdiff_t>(kTag.size())) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i fifth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, quote), _mm_cmpeq_epi8(fifth, g)),
                          _mm_cmpeq_epi8(last, quote))));
        while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (std::memcmp(at, kTag.data(), kTag.size()) == 0) return at;
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    return static_cast<const char*>(memmem(p, end - p, kTag.data(), kTag.size()));
}

bool isLogName(std::string_view name) {
    constexpr std::string_view ext = ".jsonl";
    return name.size() > ext.size() && name.ends_with(ext);
}

// Every item under `path` (the path itself excluded) whose name has the extension "jsonl", in
// directory order, each item before the contents of a folder it names. Symbolic links are
// listed but never entered, so a link loop cannot trap the walk; a folder that cannot be opened
// is skipped.
template <class Found>
void walk(std::string& path, Found&& found) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = IFTODT(st.st_mode);
        const size_t keep = path.size();
        path += '/';
        path += name;
        if (isLogName(name)) {
            // Only a regular file (also behind a link) has bytes to read; anything else counts
            // as empty, so a pipe or device is never opened.
            const bool regular = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
            found(path, regular ? static_cast<uint64_t>(st.st_size) : 0);
        }
        if (type == DT_DIR) walk(path, found);
        path.resize(keep);
    }
    closedir(dir);
}

}  // namespace

Scanner::Scanner(std::filesystem::path root) : root_(std::move(root)) {
}

Scanner::~Scanner() = default;

void Scanner::list(std::vector<File>& files) const {
    std::string path = root_.string();
    walk(path, [&](const std::string& item, uint64_t size) { files.push_back({item, size}); });
}

Scanner::Outcome Scanner::scan() {
    std::vector<File> files;
    list(files);
    for (const File& file : files) read(file);

    const size_t added = fresh_.size();
    if (added != 0) {
        std::stable_sort(fresh_.begin(), fresh_.end(),
                         [](const Rec& a, const Rec& b) { return a.date < b.date; });
        all_.merge(fresh_);
    }
    // Between scans nothing is kept but what was counted.
    fresh_ = {};
    buffer_.reset();
    bufferSize_ = 0;
    parser_.release();
    return {static_cast<int64_t>(files.size()), added};
}

void Scanner::read(const File& file) {
    uint64_t& stored = offsets_.try_emplace(file.path, 0).first->second;
    const uint64_t start = file.size < stored ? 0 : stored;
    if (start >= file.size) return;
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    ::lseek(fd, static_cast<off_t>(start), SEEK_SET);

    uint64_t position = start;
    size_t pending = 0;  // bytes of an unfinished line at the start of the buffer
    for (;;) {
        const size_t needed = pending + chunkBytes + LineParser::padding;
        if (bufferSize_ < needed) {
            // Doubling keeps a line of many chunks from being copied once per chunk.
            const size_t size = std::max(needed, bufferSize_ * 2);
            auto bigger = std::make_unique_for_overwrite<char[]>(size);
            if (pending != 0) std::memcpy(bigger.get(), buffer_.get(), pending);
            buffer_ = std::move(bigger);
            bufferSize_ = size;
        }
        char* const data = buffer_.get();
        ssize_t got;
        do {
            got = ::read(fd, data + pending, chunkBytes);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) break;

        const auto* newline =
            static_cast<const char*>(memrchr(data + pending, '\n', static_cast<size_t>(got)));
        pending += static_cast<size_t>(got);
        if (!newline) continue;  // the line goes on in the next chunk
        const size_t complete = static_cast<size_t>(newline - data) + 1;
        position += complete;
        stored = position;
        parse(data, data + complete);
        pending -= complete;
        std::memmove(data, data + complete, pending);
    }
    ::close(fd);
    if (bufferSize_ > 2 * (chunkBytes + LineParser::padding)) {
        buffer_.reset();  // the file had a line of many chunks; don't keep its buffer
        bufferSize_ = 0;
    }
}

void Scanner::parse(const char* begin, const char* end) {
    // Lines without the tag are never looked at one by one: the search runs over the whole part
    // and only a line around a hit is cut out.
    const char* p = begin;
    while (p < end) {
        const char* hit = findTag(p, end);
        if (!hit) return;
        const auto* before = static_cast<const char*>(memrchr(p, '\n', hit - p));
        const char* lineStart = before ? before + 1 : p;
        const auto* lineEnd = static_cast<const char*>(std::memchr(hit, '\n', end - hit));
        if (!lineEnd) lineEnd = end;  // not reached: a complete part ends with a newline
        if (static_cast<size_t>(lineEnd - lineStart) >= kMinLine)
            count({lineStart, static_cast<size_t>(lineEnd - lineStart)});
        p = lineEnd + 1;
    }
}

void Scanner::count(std::string_view line) {
    if (!parser_.parse(line, reply_)) return;
    // The key "|" (no message id, no request id) identifies nothing: such lines always count.
    if (!reply_.messageId.empty() || !reply_.requestId.empty()) {
        key_.assign(reply_.messageId);
        key_ += '|';
        key_ += reply_.requestId;
        if (!seen_.insert(key_)) return;
    }
    if (reply_.model != lastModel_.name()) lastModel_ = Model(reply_.model);
    fresh_.push_back(Rec{reply_.date, lastModel_, reply_.input, reply_.output, reply_.cacheWrite,
                         reply_.cacheRead});
}

}  // namespace brimwell::usage
