// Readers of saved values, shared by the records and the saved files
// (defined in game_state_json.cpp).  Each returns the value when it has the
// kind its field needs and otherwise throws GameFileError naming the key.
// Inside the model library only.
#pragma once

#include <cstddef>
#include <map>
#include <utility>
#include <string>

#include "game_state.h"

namespace saved_value {

[[noreturn]] void wrong_kind(const std::string& key, const std::string& wanted);
// A whole number that fits an int.
int as_int(const Json& v, const std::string& key);
// A count: a whole number from -MAX_SAVED_COUNT to MAX_SAVED_COUNT.
int as_count(const Json& v, const std::string& key);
// A finite number; a whole number is also taken where a floating-point one is stored.
double as_double(const Json& v, const std::string& key);
bool as_bool(const Json& v, const std::string& key);
std::string as_string(const Json& v, const std::string& key);
// A list of exactly `length` values.
const Json& list_of(const Json& v, const std::string& key, std::size_t length);

// The quantities of each item in the cart lines or the orders of a saved
// list, added up as they are read.  A delivery adds an order's quantity to
// the stock, and a checkout turns the whole cart into orders delivered
// together, line by line, so a list is refused when one item's running
// total lies beyond MAX_SAVED_COUNT in either sign: stock, orders and cart
// then stay within three times the bound, far inside an int, however many
// lines they hold.
class ItemTotals {
public:
    explicit ItemTotals(std::string key) : key_(std::move(key)) {}
    void add(const std::string& item_key, int qty);

private:
    std::string key_;
    std::map<std::string, long long> totals_;
};

}  // namespace saved_value
