// Static texts and number tables of the game.  Built once, never changed.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A local event: where it happens and what the tablet says about it.
struct LocalEvent {
    std::string place;
    std::string description;
    bool operator==(const LocalEvent&) const = default;
};

// An e-coupon: the text shown in the shop, the discount in dollars and the
// item key it applies to.
struct ECoupon {
    std::string text;
    double discount = 0.0;
    std::string item_key;
    bool operator==(const ECoupon&) const = default;
};

// A goal: reach the cash target within the number of days.
struct Goal {
    double amount = 0.0;
    int days = 0;
    bool operator==(const Goal&) const = default;
};

// One shop item: three package texts, their prices and their sizes in stock
// units; index i of each list describes the same package.
struct ShopItem {
    std::array<std::string, 3> packages;
    std::array<double, 3> prices;
    std::array<int, 3> quantities;
};

// Stock and cash a new game starts with.
struct StartingSupplies {
    int lemons;
    int sugar;
    int cups;
    int boards;
    double cash;
};

extern const std::string VERSION;
extern const std::string TITLE;
extern const std::string GAME_NAME;
extern const double START_CASH;

extern const std::vector<LocalEvent> EVENTS;
extern const std::vector<std::string> LIKES;
extern const std::vector<std::string> DISLIKES;
extern const std::vector<std::string> PERSONS;
extern const std::vector<std::string> PLACES;
extern const std::vector<std::string> INTRO;
extern const std::vector<std::string> CREDITS;
extern const std::vector<std::string> DAY_NAMES;
extern const std::vector<std::string> WEATHER_CHOICES;

// The four item keys in shop order: "lemons", "sugar", "cups", "poster board".
// The only place they are spelled; every other table takes them from here.
extern const std::vector<std::string> ITEM_KEYS;
// The shop's items in shop order (that of ITEM_KEYS), each with its key.
extern const std::vector<std::pair<std::string, ShopItem>> SHOP_PACKAGES;
// The shop entry of an item key; std::out_of_range for an unknown key.
const ShopItem& shop_item(const std::string& item_key);

extern const std::vector<ECoupon> SALE_OPTIONS;
extern const std::vector<std::string> DIFFICULTIES;
extern const std::map<int, std::vector<Goal>> GOALS_BY_MODE;
extern const std::map<int, StartingSupplies> STARTING_SUPPLIES_BY_MODE;
