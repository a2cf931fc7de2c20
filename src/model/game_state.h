// The game's records and rules: the player's stand, the tablet, the selling
// day and its report, the goal, and the saved-game and settings files.
// Nothing here knows the window, the sound or the speech.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_data.h"

using Json = nlohmann::ordered_json;

// Raised when a saved record cannot be taken: a file that is missing or
// damaged, or a value of the wrong kind.  Nothing is half built when it is.
class GameFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest size, in either sign, of a count a saved file may hold: the
// stock, the posters, the day, the glasses sold, a goal's days, and the day
// and quantity of an order or a cart line.  A load refuses anything larger,
// and so a game whose counts grew past it is not saved (nothing is saved that
// could not be loaded again).  Play never comes near it: a cart line holds at
// most 99,900 units, so such a stock takes a thousand full lines, and such a
// day a lifetime of play.  Yet it keeps every sum and product the rules form
// from counts far inside an int: the largest, a day's crowd of almost three
// customers per poster, stays under 310 million, and a game loaded at the
// bound must still gain almost two billion of anything before it overflows.
constexpr int MAX_SAVED_COUNT = 100'000'000;

// One line of the shopping cart.
struct CartItem {
    std::string item_key;
    int qty = 0;
    double cost = 0.0;
    bool operator==(const CartItem&) const = default;
};

// One ordered delivery.
struct PendingOrder {
    int arrival_day = 0;
    std::string item_key;
    int qty = 0;
    double cost = 0.0;
    bool operator==(const PendingOrder&) const = default;
};

// The name of a player who gives none.
inline constexpr std::string_view DEFAULT_PLAYER_NAME = "Vantrill";

// The name a player goes by, from a typed or a saved text (UTF-8).  Control
// characters (U+0000 to U+001F, U+007F, U+0080 to U+009F) count as the blanks
// they stand in for, each one a space; the blanks at both ends go, ASCII and
// Unicode spaces alike; a name with nothing left is DEFAULT_PLAYER_NAME.
// Everything else, emoji and right-to-left text included, stays as given.
std::string player_name(std::string_view given);

// The player's stand and progress.
struct Player {
    std::string name{DEFAULT_PLAYER_NAME};
    int lemons = 0;
    int sugar = 0;   // bags; one bag is three cups of sugar
    int cups = 0;
    int boards = 0;  // blank poster boards
    int posters = 0; // posters put out
    double cash = START_CASH;
    int day = 1;
    std::array<int, 2> glasses_sold{0, 0};  // today, all ended days
    std::array<double, 2> profits{0.0, 0.0};
    double music_volume = 0.5;
    bool speech_enabled = true;
    int speech_rate = 175;
    double speech_volume = 1.0;
    int speech_voice = 0;
    std::optional<Goal> goal;
    int mode = 1;
    std::vector<CartItem> cart;

    bool operator==(const Player&) const = default;

    void apply_difficulty(int mode);

    // The 18 fields by name, in field order.
    Json to_dict() const;
    // A default player with every known key of d set; unknown keys are
    // ignored.  Throws GameFileError when d is not a mapping or a value has
    // the wrong kind; no player is made then.
    static Player from_dict(const Json& d);

    // Sets the field called key from a saved value.  Returns false for a key
    // that names no field; throws GameFileError for a value of the wrong kind
    // (the field is then unchanged).
    bool set_field(const std::string& key, const Json& value);

    // The stock field an item key names, or nullptr for an unknown key.
    int* stock_for(const std::string& item_key);
};

// The in-game tablet: today's weekday, weather, rain, e-coupon and event, and
// the deliveries still to come.
class Tablet {
public:
    std::vector<std::string> day_list = DAY_NAMES;
    std::string daily_weather;
    bool rain = false;
    std::optional<ECoupon> sale;
    std::vector<LocalEvent> event_list;
    std::vector<PendingOrder> orders;

    // Both constructors end by filling in what today still lacks.
    Tablet();
    Tablet(std::vector<std::string> day_list, std::string daily_weather, bool rain,
           std::optional<ECoupon> sale, std::vector<LocalEvent> event_list,
           std::vector<PendingOrder> orders);

    bool operator==(const Tablet&) const = default;

    void fill_missing_today();
    void change_weather();
    void check_rain();
    void roll_event();
    void roll_sale();
    void clear_sale();
    std::vector<std::string> do_delivery(Player& player);
    std::vector<std::string> advance_day(Player& player);
    // (finished, won); only called when player.goal is set.
    std::pair<bool, bool> goal_status(const Player& player) const;
};

// The counts and amounts of one selling day.
struct SaleSummary {
    int all_customers;
    int weather_bonus;
    int advert_bonus;
    int loc_bonus;
    int sold;
    double net;
    int lost_glasses;
    int scoff;
    int angry;
    int bonus_customers;
    double lost_value;
    bool rained_out;
    bool operator==(const SaleSummary&) const = default;
};

// One potential customer of the selling day.
class Customer {
public:
    Customer();  // draws name, like and dislike, in that order
    std::string name;
    std::string like;
    std::string dislike;

    // (outcome, lines): -1 complained and discouraged another, 0 disliked,
    // 1 liked, 2 liked and wants another glass.
    std::pair<int, std::vector<std::string>> like_check(int lemons, int sugar_cups, int mode) const;
    // (scoffed, line).
    std::pair<bool, std::optional<std::string>> scoff_check(double price) const;
};

std::pair<std::vector<std::string>, SaleSummary> simulate_sales_day(
    Player& player, const Tablet& tablet, const std::string& location, int lemons_per_gallon,
    int sugar_cups_per_gallon, double price);

std::vector<std::string> build_sale_report(const Player& player, const Tablet& tablet,
                                           const std::string& location, double price,
                                           const SaleSummary& summary);

// Money as "$" and two decimals, rounded like printf ("%.2f").
std::string format_cash(double amount);
// 1st, 2nd, 3rd, 4th, 11th, 21st, ...
std::string ordinal(long long num);
// Whether s is a finite decimal number, blanks allowed around it.  Never throws.
bool is_number(const std::string& s);
// The value of a text is_number accepts, read with the same syntax; none otherwise.
std::optional<double> parse_number(const std::string& s);

// Saved game "psave" and settings "dsave" in the data folder beside the
// program.  Failures reach the caller as exceptions (GameFileError for a
// load that cannot be taken, std::filesystem/system errors for writes).
std::string data_dir();
std::string _save_path(const std::string& name);
void save_game(const Player& player, const Tablet& tablet);
std::pair<Player, Tablet> load_game();
bool has_saved_game();
void delete_saved_game();
// Whether anything may still stand where the saved game belongs.  Makes no
// folder and never throws: false when nothing is there, the data folder
// included; true when something is, or when that cannot be told.
bool saved_game_may_remain() noexcept;
void save_settings(const Player& player);
void load_settings(Player& player);

// For tests: called with the temporary file's path after it is written and
// flushed, right before it is renamed over the saved file.  A hook that
// throws stands for a failure at that moment.  nullptr removes it.
using BeforeRenameHook = void (*)(const std::string& temp_path);
void set_before_rename_hook(BeforeRenameHook hook);
