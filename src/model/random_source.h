// The one process-wide random source.  Every draw of the rules (and the
// music choice) goes through randrange() and choice(), so a test can install
// a scripted source and check the order of draws, not only the outcomes.
#pragma once

#include <cstddef>
#include <iterator>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number from a to b - 1, uniformly; requires a < b.
    virtual long long randrange(long long a, long long b) = 0;
    // An index from 0 to n - 1, uniformly; requires n > 0.
    virtual std::size_t choice_index(std::size_t n) = 0;
};

// The source in use: the system-seeded generator unless a test installed one.
RandomSource& random_source();

// Installs a source (nullptr puts the system-seeded generator back).
// The caller keeps ownership.
void set_random_source(RandomSource* source);

inline long long randrange(long long a, long long b) { return random_source().randrange(a, b); }

template <class Container>
const auto& choice(const Container& items) {
    return *std::next(std::begin(items),
                      static_cast<std::ptrdiff_t>(random_source().choice_index(std::size(items))));
}
