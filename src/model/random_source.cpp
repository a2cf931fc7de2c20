/*
 * Supplies the process-wide random source: a Mersenne Twister seeded once from the system unless a
 * caller installs its own source, which stays owned by that caller.
 */
#include "random_source.h"

#include <random>
#include <stdexcept>

namespace {

class SystemRandom final : public RandomSource {
public:
    SystemRandom() : engine_(std::random_device{}()) {}

    long long randrange(long long a, long long b) override {
        if (a >= b) throw std::invalid_argument("randrange: empty range");
        // The distribution's bounds are inclusive, so b - 1 makes randrange(1, 100) give 1 to 99.
        return std::uniform_int_distribution<long long>(a, b - 1)(engine_);
    }

    std::size_t choice_index(std::size_t n) override {
        if (n == 0) throw std::invalid_argument("choice: empty list");
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

RandomSource* installed = nullptr;

}  // namespace

RandomSource& random_source() {
    // Built and seeded on the first call, then reused for every later draw.
    static SystemRandom system_source;
    return installed ? *installed : system_source;
}

void set_random_source(RandomSource* source) { installed = source; }
