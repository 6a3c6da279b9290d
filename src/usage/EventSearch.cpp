#include "usage/EventSearch.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "usage/LineParser.h"

namespace brimwell::usage {
namespace {

constexpr std::string_view kTag = LineParser::usageTag;

// The first event in [p, end), or nullptr, with the C library's searches: the next newline,
// then the tag before it.
const char* nextEventPortable(const char* p, const char* end) {
    const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* stop = newline ? newline : end;
    const auto* tag = static_cast<const char*>(memmem(p, stop - p, kTag.data(), kTag.size()));
    return tag ? tag : newline;
}

#if defined(__x86_64__)
// The first true event among the candidate positions `mask` from `p` on.
inline const char* firstEvent(const char* p, uint64_t mask) {
    while (mask != 0) {
        const char* at = p + __builtin_ctzll(mask);
        if (*at == '\n' || std::memcmp(at, kTag.data(), kTag.size()) == 0) return at;
        mask &= mask - 1;
    }
    return nullptr;
}

// Newlines and possible tag starts among the 32 positions from `q` on.
__attribute__((target("avx2"))) uint32_t eventCandidates32(const char* q) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i fifth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 4));
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 6));
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i tag =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(first, quote),
                                          _mm256_cmpeq_epi8(fifth, _mm256_set1_epi8('g'))),
                         _mm256_cmpeq_epi8(last, quote));
    const __m256i newline = _mm256_cmpeq_epi8(first, _mm256_set1_epi8('\n'));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(tag, newline)));
}

__attribute__((target("avx2"))) const char* nextEventAvx2(const char* p, const char* end) {
    while (end - p >= 64 + static_cast<std::ptrdiff_t>(kTag.size())) {
        const uint64_t mask = eventCandidates32(p) | uint64_t{eventCandidates32(p + 32)} << 32;
        if (const char* at = firstEvent(p, mask)) return at;
        p += 64;
    }
    return nextEventPortable(p, end);
}

// Newlines and possible tag starts among the 64 positions from `q` on.
__attribute__((target("avx512bw"))) uint64_t eventCandidates64(const char* q) {
    const __m512i first = _mm512_loadu_si512(q);
    const __m512i quote = _mm512_set1_epi8('"');
    return _mm512_cmpeq_epi8_mask(first, _mm512_set1_epi8('\n')) |
           (_mm512_cmpeq_epi8_mask(first, quote) &
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q + 4), _mm512_set1_epi8('g')) &
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q + 6), quote));
}

__attribute__((target("avx512bw"))) const char* nextEventAvx512(const char* p, const char* end) {
    // Four blocks a round keep the loads in flight; events are sparse, so they are sorted out
    // only when a round has one.
    while (end - p >= 256 + static_cast<std::ptrdiff_t>(kTag.size())) {
        const uint64_t masks[4] = {eventCandidates64(p), eventCandidates64(p + 64),
                                   eventCandidates64(p + 128), eventCandidates64(p + 192)};
        if ((masks[0] | masks[1] | masks[2] | masks[3]) != 0) {
            for (size_t i = 0; i < 4; ++i) {
                if (const char* at = firstEvent(p + 64 * i, masks[i])) return at;
            }
        }
        p += 256;
    }
    return nextEventAvx2(p, end);
}
#endif

}  // namespace

const char* EventSearch::next(const char* p, const char* end) {
    static const Function fastest = all().back();
    return fastest(p, end);
}

std::vector<EventSearch::Function> EventSearch::all() {
    std::vector<Function> functions{nextEventPortable};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) functions.push_back(nextEventAvx2);
    if (__builtin_cpu_supports("avx512bw")) functions.push_back(nextEventAvx512);
#endif
    return functions;
}

}  // namespace brimwell::usage
