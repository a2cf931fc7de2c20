// Records and value formatting.
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "game_state.h"
#include "game_state_json.h"

namespace saved_value {

void wrong_kind(const std::string& key, const std::string& wanted) {
    throw GameFileError("saved value \"" + key + "\" is not " + wanted);
}

int as_int(const Json& v, const std::string& key) {
    if (!v.is_number_integer()) wrong_kind(key, "a whole number");
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            wrong_kind(key, "a whole number in range");
        return static_cast<int>(u);
    }
    auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        wrong_kind(key, "a whole number in range");
    return static_cast<int>(i);
}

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

const Json& list_of(const Json& v, const std::string& key, std::size_t length) {
    if (!v.is_array() || v.size() != length) wrong_kind(key, "a list of " + std::to_string(length));
    return v;
}

}  // namespace saved_value

using namespace saved_value;

void Player::apply_difficulty(int new_mode) {
    mode = new_mode;
    const StartingSupplies& s = STARTING_SUPPLIES_BY_MODE.at(new_mode);
    lemons = s.lemons;
    sugar = s.sugar;
    cups = s.cups;
    boards = s.boards;
    cash = s.cash;
}

int* Player::stock_for(const std::string& item_key) {
    if (item_key == "lemons") return &lemons;
    if (item_key == "sugar") return &sugar;
    if (item_key == "cups") return &cups;
    if (item_key == "poster board") return &boards;
    return nullptr;
}

Json Player::to_dict() const {
    Json d = Json::object();
    d["name"] = name;
    d["lemons"] = lemons;
    d["sugar"] = sugar;
    d["cups"] = cups;
    d["boards"] = boards;
    d["posters"] = posters;
    d["cash"] = cash;
    d["day"] = day;
    d["glasses_sold"] = Json::array({glasses_sold[0], glasses_sold[1]});
    d["profits"] = Json::array({profits[0], profits[1]});
    d["music_volume"] = music_volume;
    d["speech_enabled"] = speech_enabled;
    d["speech_rate"] = speech_rate;
    d["speech_volume"] = speech_volume;
    d["speech_voice"] = speech_voice;
    d["goal"] = goal ? Json::array({goal->amount, goal->days}) : Json(nullptr);
    d["mode"] = mode;
    Json lines = Json::array();
    for (const CartItem& item : cart) lines.push_back(Json::array({item.item_key, item.qty, item.cost}));
    d["cart"] = lines;
    return d;
}

bool Player::set_field(const std::string& key, const Json& v) {
    if (key == "name") name = as_string(v, key);
    else if (key == "lemons") lemons = as_int(v, key);
    else if (key == "sugar") sugar = as_int(v, key);
    else if (key == "cups") cups = as_int(v, key);
    else if (key == "boards") boards = as_int(v, key);
    else if (key == "posters") posters = as_int(v, key);
    else if (key == "cash") cash = as_double(v, key);
    else if (key == "day") day = as_int(v, key);
    else if (key == "glasses_sold") {
        const Json& l = list_of(v, key, 2);
        glasses_sold = {as_int(l[0], key), as_int(l[1], key)};
    } else if (key == "profits") {
        const Json& l = list_of(v, key, 2);
        profits = {as_double(l[0], key), as_double(l[1], key)};
    } else if (key == "music_volume") music_volume = as_double(v, key);
    else if (key == "speech_enabled") speech_enabled = as_bool(v, key);
    else if (key == "speech_rate") speech_rate = as_int(v, key);
    else if (key == "speech_volume") speech_volume = as_double(v, key);
    else if (key == "speech_voice") speech_voice = as_int(v, key);
    else if (key == "goal") {
        if (v.is_null()) {
            goal.reset();
        } else {
            const Json& l = list_of(v, key, 2);
            goal = Goal{as_double(l[0], key), as_int(l[1], key)};
        }
    } else if (key == "mode") mode = as_int(v, key);
    else if (key == "cart") {
        if (!v.is_array()) wrong_kind(key, "a list");
        std::vector<CartItem> lines;
        for (const Json& line : v) {
            const Json& l = list_of(line, key, 3);
            lines.push_back({as_string(l[0], key), as_int(l[1], key), as_double(l[2], key)});
        }
        cart = std::move(lines);
    } else {
        return false;
    }
    return true;
}

Player Player::from_dict(const Json& d) {
    if (!d.is_object()) throw GameFileError("saved player is not a mapping");
    Player p;
    for (const auto& [key, value] : d.items()) p.set_field(key, value);
    return p;
}

std::string format_cash(double amount) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed, 2);
    if (ec != std::errc()) return "$" + std::to_string(amount);
    return "$" + std::string(buf, end);
}

std::string ordinal(long long num) {
    long long r = num % 100;
    const char* suffix = "th";
    if (!(r >= 10 && r <= 20)) {
        switch (num % 10) {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
        }
    }
    return std::to_string(num) + suffix;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the decimal syntax (sign, digits with at most one point, optional
// exponent) and returns the number without surrounding blanks, or none.
std::optional<std::string> decimal_body(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    std::size_t i = b;
    if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < e && is_digit(s[i])) { ++i; ++digits; }
    if (i < e && s[i] == '.') {
        ++i;
        while (i < e && is_digit(s[i])) { ++i; ++digits; }
    }
    if (digits == 0) return std::nullopt;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < e && is_digit(s[i])) { ++i; ++exp_digits; }
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != e) return std::nullopt;
    return s.substr(b, e - b);
}

}  // namespace

std::optional<double> parse_number(const std::string& s) {
    std::optional<std::string> body = decimal_body(s);
    if (!body) return std::nullopt;
    // Read in the "C" locale whatever the toolkit set, so "2.5" is always 2.5.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    double value = strtod_l(body->c_str(), &end, c_locale);
    if (end != body->c_str() + body->size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool is_number(const std::string& s) { return parse_number(s).has_value(); }
