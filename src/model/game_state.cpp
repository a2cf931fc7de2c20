// Records and value formatting.
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <limits>

#include <locale.h>

#include "game_state.h"
#include "game_state_json.h"

using namespace saved_value;

// Overwrites only the four stock counts, the cash and the mode; posters, day, goal and cart keep
// their values.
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
    // This array must list the stocks in the same order as ITEM_KEYS. The loop stops at the
    // shorter of the two lists, so an extra key finds nothing instead of reading past the array.
    int* const stocks[] = {&lemons, &sugar, &cups, &boards};  // in the order of ITEM_KEYS
    for (std::size_t i = 0; i < std::size(stocks) && i < ITEM_KEYS.size(); ++i)
        if (item_key == ITEM_KEYS[i]) return stocks[i];
    return nullptr;
}

// ordered_json keeps insertion order, so the keys are written in the order below. goal becomes
// [amount, days] or null, and each cart line becomes [key, qty, cost]; set_field reads both shapes
// back.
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

namespace {

// The width in bytes of the control character at s[i], or 0.
std::size_t control_at(std::string_view s, std::size_t i) {
    // For example, a tab (0x09) gives 1 and NEL (C2 85) gives 2. A no-break space (C2 A0) gives 0
    // here because its second byte is above 0x9f; space_at deals with it.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return 1;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < s.size()) {
        const unsigned char next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9f) return 2;
    }
    return 0;
}

// The width in bytes of the space at s[i], or 0: the ASCII space, and the
// Unicode spaces a keyboard or a paste can bring along (no-break, en, em,
// ideographic, the line and paragraph separators, ...).
std::size_t space_at(std::string_view s, std::size_t i) {
    if (s[i] == ' ') return 1;
    // These are UTF-8 byte sequences of two or three bytes. substr stops at the end of s, so a
    // sequence cut short by the end of the text does not match.
    static constexpr std::string_view WIDE[] = {
        "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    for (std::string_view w : WIDE)
        if (s.substr(i, w.size()) == w) return w.size();
    return 0;
}

// Spaces take one to three bytes, so each width is tried backwards from end. A width counts only
// if the space found there has exactly that width, so the last bytes of a longer sequence are
// never taken for a space. For example, with E3 80 80 at the end, widths 1 and 2 start at 0x80 and
// fail, and width 3 matches.
std::size_t space_ending_at(std::string_view s, std::size_t end) {
    for (std::size_t width = 1; width <= 3 && width <= end; ++width)
        if (space_at(s, end - width) == width) return width;
    return 0;
}

}  // namespace

std::string player_name(std::string_view given) {
    std::string name;
    name.reserve(given.size());
    for (std::size_t i = 0; i < given.size();) {
        // A two-byte control character becomes one space, not two.
        if (const std::size_t w = control_at(given, i)) {
            name += ' ';
            i += w;
        } else {
            name += given[i++];
        }
    }
    std::string_view s = name;
    while (!s.empty()) {
        const std::size_t w = space_at(s, 0);
        if (!w) break;
        s.remove_prefix(w);
    }
    while (!s.empty()) {
        const std::size_t w = space_ending_at(s, s.size());
        if (!w) break;
        s.remove_suffix(w);
    }
    // An empty text, or one made only of blanks and control characters, gets the default name.
    return s.empty() ? std::string(DEFAULT_PLAYER_NAME) : std::string(s);
}

// Each branch reads the whole value before assigning it, so a reader that throws leaves the field
// as it was.
bool Player::set_field(const std::string& key, const Json& v) {
    // A saved name is taken as a typed one would be.
    if (key == "name") name = player_name(as_string(v, key));
    else if (key == "lemons") lemons = as_count(v, key);
    else if (key == "sugar") sugar = as_count(v, key);
    else if (key == "cups") cups = as_count(v, key);
    else if (key == "boards") boards = as_count(v, key);
    else if (key == "posters") posters = as_count(v, key);
    else if (key == "cash") cash = as_double(v, key);
    else if (key == "day") day = as_count(v, key);
    else if (key == "glasses_sold") {
        const Json& l = list_of(v, key, 2);
        glasses_sold = {as_count(l[0], key), as_count(l[1], key)};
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
            goal = Goal{as_double(l[0], key), as_count(l[1], key)};
        }
    } else if (key == "mode") mode = as_int(v, key);
    else if (key == "cart") {
        // The lines are collected in a local vector and moved into cart only after every line has
        // been read, so a bad line leaves the old cart unchanged.
        if (!v.is_array()) wrong_kind(key, "a list");
        std::vector<CartItem> lines;
        ItemTotals totals(key);
        for (const Json& line : v) {
            const Json& l = list_of(line, key, 3);
            lines.push_back({as_string(l[0], key), as_count(l[1], key), as_double(l[2], key)});
            totals.add(lines.back().item_key, lines.back().qty);
        }
        cart = std::move(lines);
    } else {
        return false;
    }
    return true;
}

// Starts from a default Player, so absent keys keep their defaults. set_field's false for an
// unknown key is ignored. An exception leaves p behind, so the caller gets no player.
Player Player::from_dict(const Json& d) {
    if (!d.is_object()) throw GameFileError("saved player is not a mapping");
    Player p;
    for (const auto& [key, value] : d.items()) p.set_field(key, value);
    return p;
}

std::string format_cash(double amount) {
    // The longest amount is the largest double: a minus sign, 309 digits, the
    // point and two decimals.  It always fits, so the conversion cannot fail.
    char buf[1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + 2];
    // Fixed notation with precision 2 rounds to cents; for example, 8.1 gives "8.10" and so
    // "$8.10".
    char* end = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed, 2).ptr;
    return "$" + std::string(buf, end);
}

std::string ordinal(long long num) {
    // The teens take "th" whatever their last digit. For example, 112 has r = 12 and gives
    // "112th", while 122 has r = 22, then 2, and gives "122nd".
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
    // Blanks are trimmed at both ends first. Digits on either side of the point count, so ".5" and
    // "5." pass while "." alone does not. "1e" fails for lack of exponent digits, and words such
    // as "inf" fail because only digits are allowed.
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
    // The syntax check allows values that are too large: "1e999" passes it, but strtod_l gives
    // infinity, and the isfinite test refuses that.
    if (end != body->c_str() + body->size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool is_number(const std::string& s) { return parse_number(s).has_value(); }
