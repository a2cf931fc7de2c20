// Customers and the selling day.
#include <limits>

#include "game_state.h"
#include "random_source.h"

namespace {

constexpr int GLASSES_PER_GALLON = 8;
constexpr int CUPS_PER_BAG = 3;
// A price above this may make a customer scoff; exactly this never does.
constexpr double SCOFF_PRICE = 1.00;
constexpr int SCOFF_CHANCE = 75;

// A customer's chance: 2 to 100, 99 values.
int customer_chance() { return static_cast<int>(randrange(1, 100)) + 1; }

// The largest crowd a day can draw: 14 passers-by, 9 for hot weather, fewer
// than three per poster, 19 for a local event, and one more.  With the posters
// a saved game may hold it fits an int, and so do the counts made from it.
static_assert(14 + 9 + (3LL * MAX_SAVED_COUNT - 1) + 19 + 1 <= std::numeric_limits<int>::max());

// Division rounded down, also for negative amounts (a started bag is lost).
long long floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

Customer::Customer() : name(choice(PERSONS)), like(choice(LIKES)), dislike(choice(DISLIKES)) {}

std::pair<int, std::vector<std::string>> Customer::like_check(int lemons, int sugar_cups, int mode) const {
    const int chance = customer_chance();

    bool bad = false;
    std::string word;
    if (lemons < 3) {
        bad = true;
        word = "weak";
    }
    if (sugar_cups > 3) {
        bad = true;
        word = "sweet";
    }
    if (lemons > 7) {
        bad = true;
        word = "sour";
    }

    std::vector<std::string> lines;
    if (bad) {
        lines.push_back(name + " grimaces and says, \"" + dislike + "\"");
        if (mode == 1) lines.push_back(name + " mutters something about the lemonade tasting too " + word + ".");
        const int threshold = mode == 1 ? 90 : mode == 2 ? 85 : 75;
        if (chance >= threshold) {
            const std::string& other = choice(PERSONS);
            lines.push_back(name + " complains so much, they discourage " + other + " from trying your product.");
            return {-1, lines};
        }
        return {0, lines};
    }

    lines.push_back(name + " smiles and says, \"" + like + "\"");
    const int threshold = mode == 1 ? 75 : mode == 2 ? 85 : 90;
    if (chance >= threshold) {
        lines.push_back(name + " decides to purchase another glass.");
        return {2, lines};
    }
    return {1, lines};
}

std::pair<bool, std::optional<std::string>> Customer::scoff_check(double price) const {
    if (price <= SCOFF_PRICE) return {false, std::nullopt};
    if (customer_chance() >= SCOFF_CHANCE) return {true, name + " scoffs at your price and walks away."};
    return {false, std::nullopt};
}

std::pair<std::vector<std::string>, SaleSummary> simulate_sales_day(
    Player& player, const Tablet& tablet, const std::string& location, int lemons_per_gallon,
    int sugar_cups_per_gallon, double price) {
    const int l = lemons_per_gallon;
    const int s = sugar_cups_per_gallon;
    std::vector<std::string> lines;

    if (tablet.rain) {
        lines.push_back("Oh no! It is raining. You will not sell any lemonade today.");
        return {lines, SaleSummary{0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, 0.0, true}};
    }

    const int base_customers = static_cast<int>(randrange(5, 15));
    int weather_bonus = 0;
    if (tablet.daily_weather == "hot") weather_bonus = static_cast<int>(randrange(5, 10));
    // Only a real count of posters draws; a negative count (a hand-edited
    // save) brings nobody rather than an impossible draw.
    int advert_bonus = 0;
    if (player.posters > 0)
        advert_bonus = static_cast<int>(randrange(player.posters, 3LL * player.posters));
    int loc_bonus = 0;
    for (const LocalEvent& event : tablet.event_list)
        if (event.place == location) loc_bonus = static_cast<int>(randrange(10, 20));

    int total_customers = base_customers + advert_bonus + weather_bonus + loc_bonus + 1;
    const int all_customers = total_customers;

    int sold = 0;
    double net = 0.0;
    int scoff = 0;
    int angry = 0;
    int bonusc = 0;
    // In cups, three to the bag: wider than the bags, so that any count of
    // bags converts and converts back unchanged.
    long long sugar_cups = static_cast<long long>(player.sugar) * CUPS_PER_BAG;
    int gallon = 0;

    lines.push_back("Ok " + player.name + ", it's time to sell some lemonade!");

    while (true) {
        if (total_customers < 1) {
            lines.push_back("Hmm, it doesn't look like any more customers are showing up today.");
            break;
        }
        if (player.cups <= 0) {
            lines.push_back("You ran out of cups!");
            break;
        }
        if (player.lemons < l || sugar_cups < s) {
            lines.push_back("You don't have enough supplies left to make another gallon.");
            break;
        }
        player.lemons -= l;
        sugar_cups -= s;
        gallon = GLASSES_PER_GALLON;
        lines.push_back("You prepare a gallon of lemonade using water, ice, " + std::to_string(l) + " lemons and " +
                        std::to_string(s) + " cups of sugar.");

        while (total_customers > 0 && gallon > 0 && player.cups > 0) {
            total_customers -= 1;

            const Customer scoffer;
            auto [scoffed, scoff_line] = scoffer.scoff_check(price);
            if (scoffed) {
                scoff += 1;
                lines.push_back(*scoff_line);
            }

            const Customer buyer;
            lines.push_back("You sell a glass of lemonade to " + buyer.name + ".");
            player.glasses_sold[0] += 1;
            player.cash += price;
            player.profits[0] += price;
            player.cups -= 1;
            gallon -= 1;
            sold += 1;
            net += price;

            auto [outcome, taste_lines] = buyer.like_check(l, s, player.mode);
            lines.insert(lines.end(), taste_lines.begin(), taste_lines.end());

            if (outcome == -1) {
                angry += 1;
                total_customers -= 1;
            } else if (outcome == 2 && gallon > 0 && player.cups > 0) {
                bonusc += 1;
                sold += 1;
                net += price;
                player.cash += price;
                player.profits[0] += price;
                player.glasses_sold[0] += 1;
                player.cups -= 1;
                gallon -= 1;
                lines.push_back("You earned an additional " + format_cash(price) + "!");
            }
        }
    }

    const int lost_glasses = gallon > 0 ? gallon : 0;
    const double lost_value = lost_glasses * price + angry * price + scoff * price;
    // Never more bags than at the start, so the count fits again.
    player.sugar = static_cast<int>(floor_div(sugar_cups, CUPS_PER_BAG));

    return {lines, SaleSummary{all_customers, weather_bonus, advert_bonus, loc_bonus, sold, net, lost_glasses, scoff,
                               angry, bonusc, lost_value, false}};
}
