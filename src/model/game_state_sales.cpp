// Customers and the selling day.
#include <cstddef>
#include <limits>

#include "game_state.h"
#include "random_source.h"

namespace {

constexpr int GLASSES_PER_GALLON = 8;
constexpr int CUPS_PER_BAG = 3;
// A price above this may make a customer scoff; exactly this never does.
constexpr double SCOFF_PRICE = 1.00;
constexpr int SCOFF_CHANCE = 75;

// How much of a sale there is, whatever a saved game holds.  A customer turn
// costs a few dozen random draws' worth of time, and its narration a few
// lines; a saved game may hold the posters and the stock for a crowd of
// hundreds of millions, which would take minutes and gigabytes.
//
// The narration tells the first NARRATED_TURNS turns of a sale (about
// 35,000 lines).  The turns after them are served alike, with the same
// draws, and the narration only counts them.  Only sales to thousands of
// customers at once are shortened; they would be hours of speech.
constexpr int NARRATED_TURNS = 10'000;
// A sale ends after MAX_SALE_TURNS turns, as if the crowd had gone home.
// Play never gets there.  Every turn uses a cup, and one line of the cart
// holds at most 99,900 cups, so the cups alone take a hundred full lines
// ($925,000 at the lowest price).  A crowd of ten million takes more than
// 3.3 million posters, 167 full lines of poster board ($790,000).  That is
// more than $1.7 million of stock, where the largest goal a game can have
// is $1,000,000.  The bound keeps one sale, the key press that starts it,
// near a second, and its counts far inside an int.
constexpr int MAX_SALE_TURNS = 10'000'000;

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

// The verdict on a recipe (the same for every buyer of a sale) and the
// chances needed for a complaint and for a second glass.
bool tastes_wrong(int lemons, int sugar_cups) { return lemons < 3 || sugar_cups > 3 || lemons > 7; }
int complaint_threshold(int mode) { return mode == 1 ? 90 : mode == 2 ? 85 : 75; }
int second_glass_threshold(int mode) { return mode == 1 ? 75 : mode == 2 ? 85 : 90; }

// The draws of a customer who is not narrated, in the order of Customer():
// name, like, dislike.
void draw_unnarrated_customer() {
    random_source().choice_index(PERSONS.size());
    random_source().choice_index(LIKES.size());
    random_source().choice_index(DISLIKES.size());
}

// One turn's scoffer and buyer as Customer, scoff_check and like_check draw
// them, without making their words: (scoffed, outcome of like_check).
std::pair<bool, int> unnarrated_turn(double price, bool wrong, int mode) {
    draw_unnarrated_customer();  // the scoffer
    const bool scoffed = price > SCOFF_PRICE && customer_chance() >= SCOFF_CHANCE;
    draw_unnarrated_customer();  // the buyer
    const int chance = customer_chance();
    if (wrong) {
        if (chance < complaint_threshold(mode)) return {scoffed, 0};
        random_source().choice_index(PERSONS.size());  // the one discouraged
        return {scoffed, -1};
    }
    return {scoffed, chance >= second_glass_threshold(mode) ? 2 : 1};
}

}  // namespace

Customer::Customer() : name(choice(PERSONS)), like(choice(LIKES)), dislike(choice(DISLIKES)) {}

std::pair<int, std::vector<std::string>> Customer::like_check(int lemons, int sugar_cups, int mode) const {
    const int chance = customer_chance();

    const bool bad = tastes_wrong(lemons, sugar_cups);
    std::string word;
    if (lemons < 3) word = "weak";
    if (sugar_cups > 3) word = "sweet";
    if (lemons > 7) word = "sour";

    std::vector<std::string> lines;
    if (bad) {
        lines.push_back(name + " grimaces and says, \"" + dislike + "\"");
        if (mode == 1) lines.push_back(name + " mutters something about the lemonade tasting too " + word + ".");
        if (chance >= complaint_threshold(mode)) {
            const std::string& other = choice(PERSONS);
            lines.push_back(name + " complains so much, they discourage " + other + " from trying your product.");
            return {-1, lines};
        }
        return {0, lines};
    }

    lines.push_back(name + " smiles and says, \"" + like + "\"");
    if (chance >= second_glass_threshold(mode)) {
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

    const bool wrong = tastes_wrong(l, s);
    int turns = 0;
    // Ends the narration: the count of turns it did not tell, then the line
    // that says why selling stopped.
    auto stop = [&](const char* line) {
        const int untold = turns - NARRATED_TURNS;
        if (untold > 0)
            lines.push_back(std::to_string(untold) + (untold == 1 ? " more customer" : " more customers") +
                            " came to your stand after these. The report counts them all.");
        lines.push_back(line);
    };

    while (true) {
        if (total_customers < 1 || turns >= MAX_SALE_TURNS) {
            stop("Hmm, it doesn't look like any more customers are showing up today.");
            break;
        }
        if (player.cups <= 0) {
            stop("You ran out of cups!");
            break;
        }
        if (player.lemons < l || sugar_cups < s) {
            stop("You don't have enough supplies left to make another gallon.");
            break;
        }
        player.lemons -= l;
        sugar_cups -= s;
        gallon = GLASSES_PER_GALLON;
        if (turns < NARRATED_TURNS)
            lines.push_back("You prepare a gallon of lemonade using water, ice, " + std::to_string(l) +
                            " lemons and " + std::to_string(s) + " cups of sugar.");

        while (total_customers > 0 && gallon > 0 && player.cups > 0 && turns < MAX_SALE_TURNS) {
            total_customers -= 1;
            const bool told = turns < NARRATED_TURNS;
            turns += 1;

            int outcome = 0;
            if (told) {
                const Customer scoffer;
                auto [scoffed, scoff_line] = scoffer.scoff_check(price);
                if (scoffed) {
                    scoff += 1;
                    lines.push_back(*scoff_line);
                }
                const Customer buyer;
                lines.push_back("You sell a glass of lemonade to " + buyer.name + ".");
                auto [taste, taste_lines] = buyer.like_check(l, s, player.mode);
                lines.insert(lines.end(), taste_lines.begin(), taste_lines.end());
                outcome = taste;
            } else {
                auto [scoffed, taste] = unnarrated_turn(price, wrong, player.mode);
                if (scoffed) scoff += 1;
                outcome = taste;
            }

            player.glasses_sold[0] += 1;
            player.cash += price;
            player.profits[0] += price;
            player.cups -= 1;
            gallon -= 1;
            sold += 1;
            net += price;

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
                if (told) lines.push_back("You earned an additional " + format_cash(price) + "!");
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
