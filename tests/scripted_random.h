// A random source for tests: it hands out the numbers it was given, in order,
// and fails the test when a draw is asked that was not scripted, or with
// other bounds than the script expects.  Install it with ScriptedRandomScope.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>

#include "random_source.h"

class ScriptedRandom final : public RandomSource {
public:
    // Expect randrange(a, b) and answer value.
    ScriptedRandom& range(long long a, long long b, long long value) {
        steps_.push_back({Kind::Range, a, b, value});
        return *this;
    }
    // Expect a choice from a list of n entries and answer the entry at index.
    ScriptedRandom& pick(std::size_t n, std::size_t index) {
        steps_.push_back({Kind::Choice, 0, static_cast<long long>(n), static_cast<long long>(index)});
        return *this;
    }
    // A chance draw of the tablet: randrange(1, 100) answering value.
    ScriptedRandom& chance(long long value) { return range(1, 100, value); }

    long long randrange(long long a, long long b) override {
        ++draws_;
        if (steps_.empty()) {
            ADD_FAILURE() << "unscripted draw randrange(" << a << ", " << b << ")";
            return a;
        }
        Step s = steps_.front();
        steps_.pop_front();
        if (s.kind != Kind::Range || s.a != a || s.b != b) {
            ADD_FAILURE() << "draw " << draws_ << ": asked randrange(" << a << ", " << b
                          << "), script expects " << describe(s);
            return a;
        }
        return s.value;
    }

    std::size_t choice_index(std::size_t n) override {
        ++draws_;
        if (steps_.empty()) {
            ADD_FAILURE() << "unscripted draw choice of " << n;
            return 0;
        }
        Step s = steps_.front();
        steps_.pop_front();
        if (s.kind != Kind::Choice || s.b != static_cast<long long>(n)) {
            ADD_FAILURE() << "draw " << draws_ << ": asked choice of " << n << ", script expects "
                          << describe(s);
            return 0;
        }
        return static_cast<std::size_t>(s.value);
    }

    std::size_t remaining() const { return steps_.size(); }
    int draws() const { return draws_; }

private:
    enum class Kind { Range, Choice };
    struct Step {
        Kind kind;
        long long a, b, value;
    };
    static std::string describe(const Step& s) {
        std::ostringstream out;
        if (s.kind == Kind::Range)
            out << "randrange(" << s.a << ", " << s.b << ")";
        else
            out << "choice of " << s.b;
        return out.str();
    }
    std::deque<Step> steps_;
    int draws_ = 0;
};

// Installs a scripted source for one scope; on leaving, checks that every
// scripted draw was used and puts the system source back.
class ScriptedRandomScope {
public:
    ScriptedRandomScope() { set_random_source(&source); }
    ~ScriptedRandomScope() {
        set_random_source(nullptr);
        EXPECT_EQ(source.remaining(), 0u) << "scripted draws left unused";
    }
    ScriptedRandomScope(const ScriptedRandomScope&) = delete;
    ScriptedRandomScope& operator=(const ScriptedRandomScope&) = delete;
    ScriptedRandom source;
};
