#include "usage/Scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brimwell::usage {
namespace {

constexpr size_t kMinLine = 41;  // shorter lines cannot hold a reply and are never parsed
constexpr std::string_view kTag = LineParser::usageTag;

// The first occurrence of the usage tag in [p, end), or nullptr. Most bytes of a log are tool
// output and prompts, so this search sees every byte and must run near memory speed: it tests
// many positions at a time for the tag's first, fifth and last bytes and compares only there.
const char* findTagPortable(const char* p, const char* end) {
    return static_cast<const char*>(memmem(p, end - p, kTag.data(), kTag.size()));
}

#if defined(__x86_64__)
// Compares the candidates of a 64-bit mask of positions from `p` on with the whole tag.
inline const char* firstTag(const char* p, uint64_t mask) {
    while (mask != 0) {
        const char* at = p + __builtin_ctzll(mask);
        if (std::memcmp(at, kTag.data(), kTag.size()) == 0) return at;
        mask &= mask - 1;
    }
    return nullptr;
}

const char* findTagSse2(const char* p, const char* end) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i g = _mm_set1_epi8('g');
    while (end - p >= 16 + static_cast<std::ptrdiff_t>(kTag.size())) {
        const auto load = [p](int at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        };
        const __m128i hits =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(0), quote), _mm_cmpeq_epi8(load(4), g)),
                          _mm_cmpeq_epi8(load(6), quote));
        if (const char* at = firstTag(p, static_cast<unsigned>(_mm_movemask_epi8(hits)))) return at;
        p += 16;
    }
    return findTagPortable(p, end);
}

// Positions among the 32 from `q` on where the tag's first, fifth and last bytes all match.
__attribute__((target("avx2"))) uint32_t tagCandidates32(const char* q) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i fifth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 4));
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 6));
    const __m256i all =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(first, quote),
                                          _mm256_cmpeq_epi8(fifth, _mm256_set1_epi8('g'))),
                         _mm256_cmpeq_epi8(last, quote));
    return static_cast<uint32_t>(_mm256_movemask_epi8(all));
}

__attribute__((target("avx2"))) const char* findTagAvx2(const char* p, const char* end) {
    while (end - p >= 64 + static_cast<std::ptrdiff_t>(kTag.size())) {
        const uint64_t mask = tagCandidates32(p) | uint64_t{tagCandidates32(p + 32)} << 32;
        if (const char* at = firstTag(p, mask)) return at;
        p += 64;
    }
    return findTagSse2(p, end);
}

// Positions among the 64 from `q` on where the tag's first, fifth and last bytes all match.
__attribute__((target("avx512bw"))) uint64_t tagCandidates64(const char* q) {
    const __m512i quote = _mm512_set1_epi8('"');
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q), quote) &
           _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q + 4), _mm512_set1_epi8('g')) &
           _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q + 6), quote);
}

__attribute__((target("avx512bw"))) const char* findTagAvx512(const char* p, const char* end) {
    // Four blocks a round keep the loads in flight; hits are rare, so they are sorted out
    // only when a round has one.
    while (end - p >= 256 + static_cast<std::ptrdiff_t>(kTag.size())) {
        const uint64_t masks[4] = {tagCandidates64(p), tagCandidates64(p + 64),
                                   tagCandidates64(p + 128), tagCandidates64(p + 192)};
        if ((masks[0] | masks[1] | masks[2] | masks[3]) != 0) {
            for (int i = 0; i < 4; ++i) {
                if (const char* at = firstTag(p + 64 * i, masks[i])) return at;
            }
        }
        p += 256;
    }
    return findTagAvx2(p, end);
}
#endif

using TagSearch = const char* (*)(const char*, const char*);

TagSearch tagSearch() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512bw")) return findTagAvx512;
    if (__builtin_cpu_supports("avx2")) return findTagAvx2;
    return findTagSse2;
#else
    return findTagPortable;
#endif
}

const char* findTag(const char* p, const char* end) {
    static const TagSearch search = tagSearch();
    return search(p, end);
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
            type = static_cast<unsigned char>(IFTODT(st.st_mode));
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
    // The files with bytes past their stored offset, each to be read from there (or from its
    // start again when it shrank below it).
    std::vector<ReadAhead::Source> sources;
    std::vector<uint64_t*> stored;
    uint64_t bytes = 0;
    for (File& file : files) {
        uint64_t& offset = offsets_.try_emplace(file.path, 0).first->second;
        const uint64_t start = file.size < offset ? 0 : offset;
        if (start >= file.size) continue;
        bytes += file.size - start;
        sources.push_back({std::move(file.path), start});
        stored.push_back(&offset);  // stays valid: map elements never move
    }
    // Reading ahead on a thread of its own pays once there is more than one read to overlap;
    // for the few new lines of an ordinary scan, starting the thread and waking each side would
    // cost more than it saves.
    if (!sources.empty()) read(std::move(sources), stored, bytes > chunkBytes);

    const size_t added = fresh_.size();
    if (added != 0) {
        std::stable_sort(fresh_.begin(), fresh_.end(),
                         [](const Rec& a, const Rec& b) { return a.date < b.date; });
        all_.merge(fresh_);
    }
    // Between scans nothing is kept but what was counted.
    std::vector<Rec>().swap(fresh_);
    pending_.reset();
    pendingSize_ = pendingCapacity_ = 0;
    parser_.release();
    return {static_cast<int64_t>(files.size()), added};
}

void Scanner::read(std::vector<ReadAhead::Source> sources, const std::vector<uint64_t*>& stored,
                   bool background) {
    ReadAhead reader(std::move(sources), chunkBytes, LineParser::padding, background);
    size_t current = 0;
    for (auto pieces = reader.next(); !pieces.empty(); pieces = reader.next()) {
        for (const ReadAhead::Piece& piece : pieces) {
            if (piece.source != current) {
                // The last file's unfinished line stays unread until its newline arrives.
                current = piece.source;
                pendingSize_ = 0;
                if (pendingCapacity_ > chunkBytes) {
                    pending_.reset();  // it held a line of many chunks; don't keep that much
                    pendingCapacity_ = 0;
                }
            }
            consume(piece, *stored[current]);
        }
    }
}

void Scanner::consume(const ReadAhead::Piece& piece, uint64_t& stored) {
    const char* const data = piece.data;
    const char* const end = data + piece.size;
    const auto* last = static_cast<const char*>(memrchr(data, '\n', piece.size));
    if (!last) {
        keep(data, end);  // the line goes on in the next piece
        return;
    }
    const char* from = data;
    if (pendingSize_ != 0) {
        // The line begun in earlier pieces ends at the first newline here.
        const auto* first = static_cast<const char*>(std::memchr(data, '\n', piece.size));
        keep(data, first + 1);
        parse(pending_.get(), pending_.get() + pendingSize_);
        pendingSize_ = 0;
        from = first + 1;
    }
    stored = piece.offset + static_cast<uint64_t>(last + 1 - data);
    parse(from, last + 1);
    keep(last + 1, end);
}

void Scanner::keep(const char* begin, const char* end) {
    const auto size = static_cast<size_t>(end - begin);
    if (size == 0) return;
    const size_t needed = pendingSize_ + size + LineParser::padding;
    if (pendingCapacity_ < needed) {
        // Doubling keeps a line of many pieces from being copied once per piece.
        const size_t capacity = std::max({needed, pendingCapacity_ * 2, size_t{64} << 10});
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (pendingSize_ != 0) std::memcpy(bigger.get(), pending_.get(), pendingSize_);
        pending_ = std::move(bigger);
        pendingCapacity_ = capacity;
    }
    std::memcpy(pending_.get() + pendingSize_, begin, size);
    pendingSize_ += size;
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
    // Most reply lines repeat a reply already counted (one line per content block, and resumed
    // sessions copy earlier lines): a glance at the key spares them the full parse.
    if (parser_.key(line, key_) && key_ != "|" && seen_.contains(key_)) return;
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
