#pragma once

#include <cstdint>

namespace qex::detail {

// The built-in list as the build generated it from words.tsv: entry i (from 0) has its word
// from kWordBoundaries[2i] to [2i + 1] of kWordText and its definition from there to [2i + 2].
extern const char16_t kWordText[];
extern const std::uint32_t kWordBoundaries[];
extern const int kWordTableSize;

} // namespace qex::detail
