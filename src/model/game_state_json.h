// Readers of saved values, shared by the records and the saved files
// (defined in game_state_json.cpp).  Each returns the value when it has the
// kind its field needs and otherwise throws GameFileError naming the key.
// Inside the model library only.
#pragma once

#include <cstddef>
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

}  // namespace saved_value
