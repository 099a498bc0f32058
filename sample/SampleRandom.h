#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace brenvik::sample {

// SplitMix64: a small generator whose sequence is fixed by its seed on every platform and standard
// library, so the sample database comes out byte for byte the same wherever it is made.
class SampleRandom {
public:
    explicit SampleRandom(std::uint64_t seed)
        : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A whole number from low to high, both included.
    long long between(long long low, long long high) {
        return low + static_cast<long long>(next() % static_cast<std::uint64_t>(high - low + 1));
    }

    bool percent(int chance) { return between(1, 100) <= chance; }

    template <typename Container> const auto& pick(const Container& items) {
        return items[static_cast<std::size_t>(between(0, static_cast<long long>(std::size(items)) - 1))];
    }

private:
    std::uint64_t state_;
};

} // namespace brenvik::sample
