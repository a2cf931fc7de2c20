// Readers of saved values, shared by the records and the saved files.
#include "game_state_json.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace saved_value {

// Throws every time, so the readers below can call it as a guard and go on as if the value were
// good; the message names the key and the kind it needed.
void wrong_kind(const std::string& key, const std::string& wanted) {
    throw GameFileError("saved value \"" + key + "\" is not " + wanted);
}

namespace {

// The whole number v holds, when it lies from low to high.
long long whole_within(const Json& v, const std::string& key, long long low, long long high) {
    // Text, booleans and numbers with a fraction part fail here, before any range is checked.
    if (!v.is_number_integer()) wrong_kind(key, "a whole number");
    // A large positive value, such as 18446744073709551615, fits no int64_t, so an unsigned value
    // is compared as uint64_t and only against high.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(high)) wrong_kind(key, "a whole number in range");
        return static_cast<long long>(u);
    }
    auto i = v.get<std::int64_t>();
    if (i < low || i > high) wrong_kind(key, "a whole number in range");
    return i;
}

}  // namespace

// The bounds are int's own, so narrowing the long long back to int never changes the value.
int as_int(const Json& v, const std::string& key) {
    return static_cast<int>(
        whole_within(v, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int as_count(const Json& v, const std::string& key) {
    return static_cast<int>(whole_within(v, key, -MAX_SAVED_COUNT, MAX_SAVED_COUNT));
}

// A whole number also passes and is converted to double; NaN and infinity are refused.
double as_double(const Json& v, const std::string& key) {
    if (!v.is_number()) wrong_kind(key, "a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) wrong_kind(key, "a finite number");
    return d;
}

bool as_bool(const Json& v, const std::string& key) {
    if (!v.is_boolean()) wrong_kind(key, "true or false");
    return v.get<bool>();
}

std::string as_string(const Json& v, const std::string& key) {
    if (!v.is_string()) wrong_kind(key, "a text");
    return v.get<std::string>();
}

// Returns v itself, so a caller can index it at once, as read_tablet does with s[0] to s[2] of a
// sale.
const Json& list_of(const Json& v, const std::string& key, std::size_t length) {
    if (!v.is_array() || v.size() != length) wrong_kind(key, "a list of " + std::to_string(length));
    return v;
}

// The map entry starts at zero for an item not seen before. Summing into long long keeps the
// running total exact, even when two lines each hold the largest count. The error names the list
// key_ and not the item.
void ItemTotals::add(const std::string& item_key, int qty) {
    long long& total = totals_[item_key];
    total += qty;
    if (total < -MAX_SAVED_COUNT || total > MAX_SAVED_COUNT)
        wrong_kind(key_, "a list holding at most " + std::to_string(MAX_SAVED_COUNT) + " of one item");
}

}  // namespace saved_value
