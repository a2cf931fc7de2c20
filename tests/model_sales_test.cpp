/*
 * Tests Customer (its drawn name, like and dislike, the recipe verdict in like_check and the price
 * check in scoff_check) and the whole sales day in simulate_sales_day. Each test scripts, in
 * order, the random draws the code should ask for, and then checks the lines, the SaleSummary and
 * the player's stock. The helpers turn table texts into indices and group the draws of a customer,
 * a chance, a discouraged person and a plain turn. A golden test compares two sales and their
 * reports with a fixture file. The last test swaps in a seeded mt19937_64 source through
 * set_random_source and puts the default back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "game_state.h"
#include "scripted_random.h"

namespace {

// Returns the position of text in list. If the text is missing, it records a non-fatal failure and
// answers 0, so the script goes on with the first entry.
std::size_t index_in(const std::vector<std::string>& list, const std::string& text) {
    auto it = std::find(list.begin(), list.end(), text);
    if (it == list.end()) {
        ADD_FAILURE() << "not in the table: " << text;
        return 0;
    }
    return static_cast<std::size_t>(it - list.begin());
}

// The three picks of a new customer, by text.
void customer(ScriptedRandom& r, const std::string& person, const std::string& like = LIKES[0],
              const std::string& dislike = DISLIKES[0]) {
    // Each pick gives the table size and the index to answer. The order is person, like, then
    // dislike, the order a Customer draws them in, as the first Customer test checks.
    r.pick(PERSONS.size(), index_in(PERSONS, person))
        .pick(LIKES.size(), index_in(LIKES, like))
        .pick(DISLIKES.size(), index_in(DISLIKES, dislike));
}

// A customer's chance (2 to 100) is drawn as randrange(1, 100) + 1.
void chance(ScriptedRandom& r, int value) { r.range(1, 100, value - 1); }

// The discouraged person of an angry customer.
void other(ScriptedRandom& r, const std::string& person) { r.pick(PERSONS.size(), index_in(PERSONS, person)); }

// One turn at a price of 1.00 or less: scoffer, buyer and taste chance.
void plain_turn(ScriptedRandom& r, int taste, const std::string& buyer = "a jogger") {
    // The first customer is the scoffer; at these prices no scoff chance is drawn for them.
    customer(r, "a teacher");
    customer(r, buyer);
    chance(r, taste);
}

// Rain is off, so the day always reaches its set-up draws; events defaults to the one event
// EVENTS[0].
Tablet dry_tablet(const std::string& weather = "sunny", std::vector<LocalEvent> events = {EVENTS[0]}) {
    // An e-coupon is given so that building the tablet draws nothing.
    return Tablet(DAY_NAMES, weather, false, SALE_OPTIONS[0], std::move(events), {});
}

// Only stock and mode are set; cash, day, posters and the history keep their defaults. The sales
// tests show cash starting at 25.00.
Player stocked(int lemons, int sugar, int cups, int mode = 1) {
    Player p;
    p.lemons = lemons;
    p.sugar = sugar;
    p.cups = cups;
    p.mode = mode;
    return p;
}

int count_lines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// NO_CUPS ends the day when no cup is left, including a count below zero, and it is checked before
// supplies.
const std::string NO_CUPS = "You ran out of cups!";
// NO_SUPPLIES ends the day when the lemons or the sugar, in cups, fall short of one gallon of the
// recipe.
const std::string NO_SUPPLIES = "You don't have enough supplies left to make another gallon.";
// NO_CUSTOMERS ends the day when the crowd is used up.
const std::string NO_CUSTOMERS = "Hmm, it doesn't look like any more customers are showing up today.";

}  // namespace

// The picks are scripted before the Customer is built, because construction is what draws them.
TEST(Customer, DrawsNameLikeAndDislikeInOrder) {
    ScriptedRandomScope scope;
    customer(scope.source, "a dog walker", "Perfect!", "This is foul!");
    Customer c;
    EXPECT_EQ(c.name, "a dog walker");
    EXPECT_EQ(c.like, "Perfect!");
    EXPECT_EQ(c.dislike, "This is foul!");
}

// The cases show the verdict's precedence: more than 7 lemons is sour, otherwise more than 3 cups
// of sugar is sweet, otherwise fewer than 3 lemons is weak, and anything else is liked. So 8
// lemons with 4 sugar is sour, and 2 lemons with 4 sugar is sweet.
TEST(Customer, RecipeVerdictAndWord) {
    struct Case { int lemons, sugar; const char* word; };  // word nullptr: liked
    const Case cases[] = {
        {3, 1, nullptr}, {3, 2, nullptr}, {3, 3, nullptr}, {7, 3, nullptr}, {5, 0, nullptr},
        {2, 1, "weak"},  {0, 0, "weak"},  {8, 3, "sour"},  {3, 4, "sweet"}, {7, 4, "sweet"},
        {2, 4, "sweet"}, {8, 4, "sour"},  {8, 1, "sour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lemons << " lemons, " << c.sugar << " cups");
        ScriptedRandomScope scope;
        customer(scope.source, "a jogger", "MMM tasty!", "This is foul!");
        Customer buyer;
        // Chance 2, the lowest possible value, keeps the outcome at 0 or 1 with no second glass
        // and no complaint.
        chance(scope.source, 2);  // never above a threshold
        auto [outcome, lines] = buyer.like_check(c.lemons, c.sugar, 1);
        if (c.word == nullptr) {
            EXPECT_EQ(outcome, 1);
            EXPECT_EQ(lines, (std::vector<std::string>{"a jogger smiles and says, \"MMM tasty!\""}));
        } else {
            EXPECT_EQ(outcome, 0);
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 "a jogger grimaces and says, \"This is foul!\"",
                                 std::string("a jogger mutters something about the lemonade tasting too ") +
                                     c.word + "."}));
        }
    }
}

// Outcome 2 is a liked recipe plus a second glass; -1 is a disliked one whose complaint draws a
// discouraged person. The liked thresholds are 75, 85 and 90 for modes 1, 2 and 3, and the
// complaint thresholds run the other way, at 90, 85 and 75. For example, chance 89 in mode 1 gives
// 2 when liked but only 0 when disliked.
TEST(Customer, ModeThresholds) {
    // Expected outcome for each chance when the recipe is liked / disliked.
    struct Case { int mode; int chance; int liked; int disliked; };
    const Case cases[] = {
        {1, 2, 1, 0},   {1, 74, 1, 0},  {1, 75, 2, 0},  {1, 89, 2, 0},  {1, 90, 2, -1}, {1, 100, 2, -1},
        {2, 74, 1, 0},  {2, 75, 1, 0},  {2, 84, 1, 0},  {2, 85, 2, -1}, {2, 90, 2, -1}, {2, 100, 2, -1},
        {3, 74, 1, 0},  {3, 75, 1, -1}, {3, 85, 1, -1}, {3, 89, 1, -1}, {3, 90, 2, -1}, {3, 100, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", chance " << c.chance);
        {
            ScriptedRandomScope scope;
            customer(scope.source, "an old man", "I like this!");
            Customer buyer;
            chance(scope.source, c.chance);
            auto [outcome, lines] = buyer.like_check(4, 2, c.mode);
            EXPECT_EQ(outcome, c.liked);
            std::vector<std::string> expected{"an old man smiles and says, \"I like this!\""};
            if (c.liked == 2) expected.push_back("an old man decides to purchase another glass.");
            EXPECT_EQ(lines, expected);
        }
        {
            ScriptedRandomScope scope;
            customer(scope.source, "an old man", LIKES[0], "I have had better.");
            Customer buyer;
            chance(scope.source, c.chance);
            // The discouraged person is drawn only when a complaint follows, so scripting it
            // otherwise would leave an unused draw.
            if (c.disliked == -1) other(scope.source, "a crossing guard");
            auto [outcome, lines] = buyer.like_check(9, 2, c.mode);
            EXPECT_EQ(outcome, c.disliked);
            std::vector<std::string> expected{"an old man grimaces and says, \"I have had better.\""};
            // Only the easy mode explains what is wrong.
            if (c.mode == 1) expected.push_back("an old man mutters something about the lemonade tasting too sour.");
            if (c.disliked == -1)
                expected.push_back(
                    "an old man complains so much, they discourage a crossing guard from trying your product.");
            EXPECT_EQ(lines, expected);
        }
    }
}

// At a price of 1.00 or less, scoff_check draws no chance at all. Above 1.00, a chance of 75 or
// more scoffs: 74 stays, 75 leaves.
TEST(Customer, ScoffOnlyAbovePriceOfOneDollar) {
    {
        ScriptedRandomScope scope;
        customer(scope.source, "a movie star");
        Customer c;
        for (double price : {0.05, 0.99, 1.00}) {
            auto [scoffed, line] = c.scoff_check(price);  // no draw at all
            EXPECT_FALSE(scoffed) << price;
            EXPECT_FALSE(line.has_value()) << price;
        }
    }
    struct Case { double price; int chance; bool scoffs; };
    for (const Case& c : {Case{1.01, 2, false}, Case{1.01, 74, false}, Case{1.01, 75, true}, Case{2.00, 100, true}}) {
        ScriptedRandomScope scope;
        customer(scope.source, "a movie star");
        Customer customer;
        chance(scope.source, c.chance);
        auto [scoffed, line] = customer.scoff_check(c.price);
        EXPECT_EQ(scoffed, c.scoffs) << c.price << " " << c.chance;
        if (c.scoffs)
            EXPECT_EQ(line, "a movie star scoffs at your price and walks away.");
        else
            EXPECT_FALSE(line.has_value());
    }
}

// A rained-out day makes no draw at all and leaves the player exactly as before. Its summary holds
// only the rained-out flag.
TEST(SalesDay, RainedOutDrawsAndChangesNothing) {
    Player p = stocked(12, 5, 20);
    p.posters = 3;
    p.profits = {1.5, 2.5};
    const Player before = p;
    Tablet t = dry_tablet("stormy");
    t.rain = true;
    ScriptedRandomScope scope;
    auto [lines, summary] = simulate_sales_day(p, t, "The park", 4, 2, 0.25);
    EXPECT_EQ(lines, (std::vector<std::string>{"Oh no! It is raining. You will not sell any lemonade today."}));
    EXPECT_EQ(summary, (SaleSummary{0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, 0.0, true}));
    EXPECT_EQ(p, before);
    EXPECT_EQ(scope.source.draws(), 0);
}

// With no cup held the day stops before the first turn, so only the set-up
// draws are made.
TEST(SalesDay, SetUpDrawsInOrder) {
    struct Case {
        const char* what;
        std::string weather;
        int posters;
        std::vector<LocalEvent> events;
        std::vector<std::array<long long, 3>> draws;  // randrange(a, b) answering value
        int all, weather_bonus, advert_bonus, loc_bonus;
    };
    // As the cases show, EVENTS[0] and EVENTS[4] each add a 10 to 20 draw at The park, while
    // EVENTS[3] adds nothing there.
    const LocalEvent park_a = EVENTS[0], park_b = EVENTS[4], mall = EVENTS[3];
    // The crowd is the base randrange(5, 15) answer plus one, plus the hot-weather, poster and
    // event answers, drawn in that order. For example, "all at once" gives 6 + 5 + 3 + 11 = 26. n
    // posters draw randrange(n, 3n), and with two events at the place only the last answer counts:
    // 6 + 10 = 16.
    const Case cases[] = {
        {"nothing extra", "sunny", 0, {mall}, {{5, 15, 5}}, 6, 0, 0, 0},
        {"cloudy, largest base", "cloudy", 0, {mall}, {{5, 15, 14}}, 15, 0, 0, 0},
        {"hot", "hot", 0, {mall}, {{5, 15, 7}, {5, 10, 9}}, 17, 9, 0, 0},
        {"one poster, low", "sunny", 1, {mall}, {{5, 15, 5}, {1, 3, 1}}, 7, 0, 1, 0},
        {"one poster, high", "sunny", 1, {mall}, {{5, 15, 5}, {1, 3, 2}}, 8, 0, 2, 0},
        {"ten posters", "sunny", 10, {mall}, {{5, 15, 5}, {10, 30, 29}}, 35, 0, 29, 0},
        {"event here", "sunny", 0, {park_a}, {{5, 15, 5}, {10, 20, 13}}, 19, 0, 0, 13},
        {"two events here: last draw counts", "sunny", 0, {park_a, mall, park_b},
         {{5, 15, 5}, {10, 20, 19}, {10, 20, 10}}, 16, 0, 0, 10},
        {"all at once", "hot", 2, {park_a}, {{5, 15, 6}, {5, 10, 5}, {2, 6, 3}, {10, 20, 11}}, 26, 5, 3, 11},
        {"no events at all", "hot", 0, {}, {{5, 15, 5}, {5, 10, 5}}, 11, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tablet t = dry_tablet(c.weather, c.events);
        t.event_list = c.events;  // also an empty list
        // No cups, so the day stops before any customer is drawn; posters, lemons and sugar must
        // come back untouched.
        Player p = stocked(12, 5, 0);
        p.posters = c.posters;
        ScriptedRandomScope scope;
        for (const auto& d : c.draws) scope.source.range(d[0], d[1], d[2]);
        auto [lines, summary] = simulate_sales_day(p, t, "The park", 4, 2, 1.50);
        EXPECT_EQ(lines, (std::vector<std::string>{"Ok Vantrill, it's time to sell some lemonade!", NO_CUPS}));
        EXPECT_EQ(summary, (SaleSummary{c.all, c.weather_bonus, c.advert_bonus, c.loc_bonus, 0, 0.0, 0, 0, 0, 0,
                                        0.0, false}));
        EXPECT_EQ(p.posters, c.posters);
        EXPECT_EQ(p.lemons, 12);
        EXPECT_EQ(p.sugar, 5);
    }
}

TEST(SalesDay, TurnDrawsScofferThenBuyerThenTaste) {
    // Price 1.01: the scoff chance is drawn between the two customers.  The
    // scoffer walks away, yet the buyer, drawn afresh, still gets a glass.
    Player p = stocked(12, 5, 1, 3);
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    ScriptedRandom& r = scope.source;
    r.range(5, 15, 5);
    customer(r, "a young lady", "Perfect!", "This is foul!");
    chance(r, 75);
    customer(r, "a young man", "I like this!", "I have had better.");
    chance(r, 75);                  // a complaint in mode 3
    other(r, "someone you don't like");  // drawn only for the complaint
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 2, 1, 1.01);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Ok Vantrill, it's time to sell some lemonade!",
                         "You prepare a gallon of lemonade using water, ice, 2 lemons and 1 cups of sugar.",
                         "a young lady scoffs at your price and walks away.",
                         "You sell a glass of lemonade to a young man.",
                         "a young man grimaces and says, \"I have had better.\"",
                         "a young man complains so much, they discourage someone you don't like from trying your "
                         "product.",
                         NO_CUPS,
                     }));
    EXPECT_EQ(summary.sold, 1);
    EXPECT_EQ(summary.scoff, 1);
    EXPECT_EQ(summary.angry, 1);
    // The lost value is the glasses left in the gallon (8 per gallon, less the 1 sold, gives 7)
    // plus one glass for each scoffer and one for each angry customer, all at the price: (7 + 1 +
    // 1) × 1.01.
    EXPECT_DOUBLE_EQ(summary.lost_value, 7 * 1.01 + 1.01 + 1.01);
}

TEST(SalesDay, NoScoffDrawAtOneDollar) {
    // Three turns at exactly 1.00: six customers and three taste chances,
    // nothing else.
    Player p = stocked(12, 5, 3, 2);
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    scope.source.range(5, 15, 5);
    // In mode 2 with a liked recipe, taste 84 is just below the second-glass threshold of 85, and
    // 100 reaches it.
    for (int taste : {2, 84, 100}) plain_turn(scope.source, taste);
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 4, 2, 1.00);
    EXPECT_EQ(summary.scoff, 0);
    EXPECT_EQ(summary.sold, 3);  // the third buyer wants another glass, but no cup is left
    EXPECT_EQ(summary.bonus_customers, 0);
    EXPECT_EQ(lines.back(), NO_CUPS);
    EXPECT_EQ(lines[lines.size() - 2], "a jogger decides to purchase another glass.");
    // Three glasses at 1.00 added to the default cash of 25.00.
    EXPECT_DOUBLE_EQ(p.cash, 28.0);
}

TEST(SalesDay, GoldenDayMatchesFixture) {
    // Lines starting with # in the fixture are comments and are skipped.
    std::ifstream in(std::string(ROZEZAZO_TEST_FIXTURES) + "/sales_day_golden.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("#", 0) != 0) expected.push_back(line);

    std::vector<std::string> day_list = DAY_NAMES;
    std::rotate(day_list.begin(), day_list.begin() + 2, day_list.end());
    Tablet t(day_list, "sunny", false, SALE_OPTIONS[0], {EVENTS[0]}, {});
    // Mode 1 with 16 lemons, 2 bags of sugar and 4 cups. Day 3 and the day list rotated by two
    // feed the report heading.
    Player p = stocked(16, 2, 4, 1);
    p.day = 3;
    p.cash = 10.0;

    std::vector<std::string> got;
    auto append = [&got](const std::vector<std::string>& lines) { got.insert(got.end(), lines.begin(), lines.end()); };
    {
        ScriptedRandomScope scope;
        ScriptedRandom& r = scope.source;
        // The crowd is 6 + 10 = 16. At 1.25 each turn draws a scoffer chance: 75 scoffs, 74 and 2
        // do not. The buyers' tastes of 80 and 100 reach mode 1's second-glass threshold. Only the
        // first buyer gets the second glass, because the fourth cup is the last: 4 sold, 1 bonus,
        // 8 − 4 = 4 lost, and 4 × 1.25 + 1.25 = 6.25 lost value.
        r.range(5, 15, 5);
        r.range(10, 20, 10);  // the baseball game in the park
        customer(r, "a business executive");
        chance(r, 75);
        customer(r, "a jogger", "MMM tasty!");
        chance(r, 80);
        customer(r, "a teacher");
        chance(r, 74);
        customer(r, "an old lady", "Perfect!");
        chance(r, 2);
        customer(r, "someone in a hurry");
        chance(r, 2);
        customer(r, "That guy you know from school", "Wow, freshly squeezed!");
        chance(r, 100);
        auto [lines, summary] = simulate_sales_day(p, t, "The park", 4, 2, 1.25);
        EXPECT_EQ(summary, (SaleSummary{16, 0, 0, 10, 4, 5.0, 4, 1, 0, 1, 6.25, false}));
        append(lines);
        got.push_back("");
        append(build_sale_report(p, t, "The park", 1.25, summary));
    }
    EXPECT_EQ(p.lemons, 12);
    EXPECT_EQ(p.sugar, 1);  // 4 cups left: one whole bag
    EXPECT_EQ(p.cups, 0);
    p.cups = 12;  // a delivery of cups with same-day shipping
    got.push_back("");
    {
        ScriptedRandomScope scope;
        ScriptedRandom& r = scope.source;
        r.range(5, 15, 5);
        // At 0.50 no scoff chance is drawn, but the dog walker is still drawn as the scoffer.
        // Eight lemons is sour, so only taste 90 or more complains in mode 1 and draws a
        // discouraged person.
        struct Turn { const char* buyer; const char* dislike; int taste; };
        for (const Turn& turn : {Turn{"a young boy", "Yuck, this tastes awful.", 50},
                                 Turn{"a police officer", "You call this lemonade? Nasty", 90},
                                 Turn{"a movie star", "I have had better.", 89},
                                 Turn{"an elderly woman", "This is foul!", 2},
                                 Turn{"the paper boy", "I don't think I will be back.", 74}}) {
            customer(r, "a dog walker");
            customer(r, turn.buyer, LIKES[0], turn.dislike);
            chance(r, turn.taste);
            if (turn.taste >= 90) other(r, "a friend of yours");
        }
        auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 8, 2, 0.50);
        // Five buyers and one discouraged person use up the crowd of 6. That leaves 8 − 5 = 3
        // glasses lost and 3 × 0.5 + 0.5 = 2.0 lost value.
        EXPECT_EQ(summary, (SaleSummary{6, 0, 0, 0, 5, 2.5, 3, 0, 1, 0, 2.0, false}));
        append(lines);
        got.push_back("");
        append(build_sale_report(p, t, "Near the mall", 0.50, summary));
    }

    // The loop runs to the longer list and stands in placeholders, so a short or long transcript
    // shows the first line that differs.
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < expected.size() ? expected[i] : "<extra>")
            << "line " << i + 1;
    }
    // Both sales add up in today's totals.
    EXPECT_EQ(p.lemons, 4);
    EXPECT_EQ(p.sugar, 0);
    EXPECT_EQ(p.cups, 7);
    EXPECT_DOUBLE_EQ(p.cash, 17.5);
    EXPECT_DOUBLE_EQ(p.profits[0], 7.5);
    EXPECT_EQ(p.glasses_sold[0], 9);
    EXPECT_EQ(p.glasses_sold[1], 0);
}

TEST(SalesDay, ExtraGlassOnlyWhileTheGallonHoldsOne) {
    // Lemons for exactly one gallon.  The sixth buyer gets glasses 6 and 7;
    // the seventh gets the last glass and buys nothing more.
    Player p = stocked(5, 5, 50, 1);
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    scope.source.range(5, 15, 14);
    // In mode 1, taste 75 asks for a second glass. The seventh buyer's request is still narrated,
    // though the empty gallon and the lack of lemons stop the sale with NO_SUPPLIES.
    for (int taste : {2, 2, 2, 2, 2, 75, 75}) plain_turn(scope.source, taste);
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 5, 3, 0.25);
    EXPECT_EQ(summary, (SaleSummary{15, 0, 0, 0, 8, 2.0, 0, 0, 0, 1, 0.0, false}));
    EXPECT_EQ(count_lines(lines, "You earned an additional $0.25!"), 1);
    EXPECT_EQ(count_lines(lines, "a jogger decides to purchase another glass."), 2);
    EXPECT_EQ(lines[lines.size() - 2], "a jogger decides to purchase another glass.");
    EXPECT_EQ(lines.back(), NO_SUPPLIES);
    EXPECT_EQ(count_lines(lines, "You prepare a gallon of lemonade using water, ice, 5 lemons and 3 cups of sugar."), 1);
    EXPECT_EQ(p.lemons, 0);
    // Five bags make 15 cups, and 15 − 3 = 12 cups is 4 whole bags. The cups go from 50 to 50 − 8.
    EXPECT_EQ(p.sugar, 4);
    EXPECT_EQ(p.cups, 42);
}

TEST(SalesDay, OneCupSellsOneGlassAndStartedBagIsLost) {
    Player p = stocked(10, 1, 1, 1);
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    scope.source.range(5, 15, 9);
    plain_turn(scope.source, 100);  // wants another glass, but no cup is left
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 3, 2, 0.5);
    // One cup sells one glass of the gallon, so 7 glasses are lost and the lost value is 7 × 0.5 =
    // 3.5.
    EXPECT_EQ(summary, (SaleSummary{10, 0, 0, 0, 1, 0.5, 7, 0, 0, 0, 3.5, false}));
    EXPECT_EQ(lines.back(), NO_CUPS);
    EXPECT_EQ(p.cups, 0);
    EXPECT_EQ(p.lemons, 7);
    EXPECT_EQ(p.sugar, 0);  // 3 cups less 2: the one cup left is no bag
    EXPECT_DOUBLE_EQ(p.cash, 25.5);
}

TEST(SalesDay, AngryCustomerOnTheLastTurnEndsTheCrowd) {
    Player p = stocked(20, 5, 20, 2);
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    scope.source.range(5, 15, 5);  // six customers
    // Nine lemons is sour. Taste 2 dislikes quietly; taste 85 reaches mode 2's complaint threshold
    // on the sixth and last turn. The discouraged person is still drawn and counted, though the
    // crowd is already used up.
    for (int i = 0; i < 5; ++i) plain_turn(scope.source, 2);
    plain_turn(scope.source, 85);
    other(scope.source, "a teenage girl");
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 9, 1, 0.4);
    EXPECT_EQ(summary.all_customers, 6);
    EXPECT_EQ(summary.sold, 6);
    EXPECT_EQ(summary.angry, 1);
    // Six of the gallon's eight glasses are sold, so two are lost. The lost value adds one glass
    // for the angry customer: 2 × 0.4 + 0.4.
    EXPECT_EQ(summary.lost_glasses, 2);
    EXPECT_DOUBLE_EQ(summary.lost_value, 2 * 0.4 + 0.4);
    EXPECT_EQ(lines.back(), NO_CUSTOMERS);
    EXPECT_EQ(lines[lines.size() - 2],
              "a jogger complains so much, they discourage a teenage girl from trying your product.");
    EXPECT_EQ(count_lines(lines, "a jogger mutters something about the lemonade tasting too sour."), 0);
}

TEST(SalesDay, SecondGallonIsBrewedWhenTheFirstIsEmpty) {
    // Eight glasses empty the first gallon; the ninth customer is served from
    // a second one, then the crowd is gone.
    Player p = stocked(8, 2, 30, 1);
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    scope.source.range(5, 15, 8);  // nine customers
    for (int i = 0; i < 9; ++i) plain_turn(scope.source, 2);
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 4, 3, 0.3);
    const std::string brew = "You prepare a gallon of lemonade using water, ice, 4 lemons and 3 cups of sugar.";
    EXPECT_EQ(count_lines(lines, brew), 2);
    EXPECT_EQ(lines[1], brew);
    // After the opening line and the first brew, each of the eight turns adds a sale line and a
    // reaction line. That puts the second brew at index 1 + 16 + 1 = 18.
    EXPECT_EQ(lines[1 + 8 * 2 + 1], brew);
    EXPECT_EQ(lines.back(), NO_CUSTOMERS);
    EXPECT_EQ(summary.sold, 9);
    // Two gallons make 16 glasses, and 9 are sold. Two bags (6 cups) cover exactly two gallons of
    // 3 cups.
    EXPECT_EQ(summary.lost_glasses, 7);
    EXPECT_EQ(p.lemons, 0);
    EXPECT_EQ(p.sugar, 0);
}

TEST(SalesDay, OutOfLimitInputStopsCleanly) {
    struct Case {
        const char* what;
        int lemons, sugar, cups, per_gallon_lemons, per_gallon_sugar;
        int turns;  // customer turns before the stop line
        std::string stop;
    };
    // One bag holds 3 cups, so 1 bag cannot make a 4-cup gallon. A recipe of 0 lemons and 0 sugar
    // can always be brewed, so only the 3 cups end that day.
    const Case cases[] = {
        {"more lemons than held", 3, 5, 10, 4, 1, 0, NO_SUPPLIES},
        {"more sugar than held", 10, 1, 10, 4, 4, 0, NO_SUPPLIES},
        {"no lemons at all", 0, 5, 10, 1, 1, 0, NO_SUPPLIES},
        {"no cups", 10, 5, 0, 4, 1, 0, NO_CUPS},
        {"fewer than no cups", 10, 5, -2, 4, 1, 0, NO_CUPS},
        {"no cups and no lemons: cups first", 0, 0, 0, 4, 1, 0, NO_CUPS},
        {"an empty recipe still ends", 0, 0, 3, 0, 0, 3, NO_CUPS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player p = stocked(c.lemons, c.sugar, c.cups, 1);
        const Player before = p;
        Tablet t = dry_tablet();
        ScriptedRandomScope scope;
        scope.source.range(5, 15, 7);
        for (int i = 0; i < c.turns; ++i) plain_turn(scope.source, 2);
        auto [lines, summary] = simulate_sales_day(p, t, "The school", c.per_gallon_lemons, c.per_gallon_sugar, 0.5);
        EXPECT_EQ(lines.back(), c.stop);
        // The crowd, 7 + 1 = 8, is drawn before any stop, so it is counted even when nothing is
        // sold.
        EXPECT_EQ(summary.all_customers, 8);
        EXPECT_EQ(summary.sold, c.turns);
        EXPECT_EQ(p.glasses_sold[0], c.turns);
        if (c.turns == 0) {
            // Only the opening line and the stop line. Since no gallon was brewed, no unsold
            // glasses count toward lost value.
            EXPECT_EQ(lines.size(), 2u);
            EXPECT_EQ(p, before);
            EXPECT_EQ(summary.lost_value, 0.0);
        }
    }
}

TEST(SalesDay, NegativePosterCountBringsNobody) {
    // A hand-edited save may hold a count below zero; it must not ask for an
    // empty draw.
    Player p = stocked(10, 5, 0, 1);
    p.posters = -2;
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    // Only the base draw is scripted: with fewer than one poster, no poster draw may be asked for.
    scope.source.range(5, 15, 5);
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 4, 1, 0.5);
    EXPECT_EQ(summary.advert_bonus, 0);
    EXPECT_EQ(summary.all_customers, 6);
}

TEST(SalesDay, AnySugarStockConvertsToCupsAndBackExactly) {
    // Three cups to the bag: counts beyond a third of the int range must not
    // wrap on the way to cups and back.  Without a cup nothing is brewed and
    // the stock comes back as it was; one gallon of 3 cups takes one bag.
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    struct Case { int sugar; int cups; int after; };
    // 715,827,883 bags is 2,147,483,649 cups, above the largest int. With one cup, one 3-cup
    // gallon takes exactly one bag.
    const Case cases[] = {
        {715'827'883, 0, 715'827'883}, {most, 0, most}, {-715'827'883, 0, -715'827'883}, {least, 0, least},
        {715'827'883, 1, 715'827'882}, {most, 1, most - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sugar << " bags, " << c.cups << " cups");
        Player p = stocked(10, c.sugar, c.cups, 1);
        Tablet t = dry_tablet();
        ScriptedRandomScope scope;
        scope.source.range(5, 15, 5);
        if (c.cups > 0) plain_turn(scope.source, 2);
        auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 4, 3, 0.5);
        EXPECT_EQ(lines.back(), NO_CUPS);
        EXPECT_EQ(p.sugar, c.after);
        EXPECT_EQ(summary.sold, c.cups);
    }
}

TEST(SalesDay, LargestCrowdASavedGameAllowsIsCountedInFull) {
    // As many posters as a saved game may hold, hot weather and an event at
    // the place: every bonus at its highest.
    constexpr long long most = MAX_SAVED_COUNT;
    Player p = stocked(10, 5, 0, 1);
    p.posters = MAX_SAVED_COUNT;
    Tablet t = dry_tablet("hot", {EVENTS[0]});
    ScriptedRandomScope scope;
    // The draws are base 14 (15 customers), hot 9, posters randrange(most, 3·most) answering
    // 3·most − 1, and the park event 19. Their sum is 300,000,042, and the advertising answer is
    // 299,999,999, so the count must not be narrowed on the way.
    scope.source.range(5, 15, 14).range(5, 10, 9).range(most, 3 * most, 3 * most - 1).range(10, 20, 19);
    auto [lines, summary] = simulate_sales_day(p, t, "The park", 4, 2, 0.5);
    EXPECT_EQ(summary, (SaleSummary{300'000'042, 9, 299'999'999, 19, 0, 0.0, 0, 0, 0, 0, 0.0, false}));
    const std::vector<std::string> report = build_sale_report(p, t, "The park", 0.5, summary);
    ASSERT_GE(report.size(), 6u);
    // The report's lines run heading, weather, total, weather bonus, location bonus and
    // advertising, so index 5 is advertising. Counts print without separators.
    EXPECT_EQ(report[2], "Today, there were 300000042 potential customers at your selected location, The park.");
    EXPECT_EQ(report[5], "Your advertising brought in 299999999 potential customers.");
}

TEST(SalesDay, TurnsPastTheNarratedOnesDrawAndCountAlike) {
    // The narration tells 10,000 turns.  A sale of 10,000 plain turns (1,250
    // whole gallons) followed by the turns under test is scripted draw by
    // draw, so the untold turns must ask for the same draws in the same
    // order as told ones; and they must count as those turns do in a sale
    // of their own, where they are told.
    struct Case {
        const char* what;
        int lemons_per_gallon;
        int mode;
    };
    const Case cases[] = {
        {"liked, Easy", 4, 1},
        {"too sour, Easy", 8, 1},
        {"liked, Difficult", 4, 3},
        {"too sour, Difficult", 8, 3},
    };
    // Scoff and taste chances on both sides of every threshold.
    const int scoffs[] = {74, 75, 2, 100};
    const int tastes[] = {2, 74, 75, 89, 90, 100};
    constexpr int told = 10'000, tested = 60;
    const double price = 1.5;
    const std::string untold = "60 more customers came to your stand after these. The report counts them all.";

    // A crowd of exactly this many, drawn with the fewest posters that give it.
    auto script_crowd = [](ScriptedRandom& r, int crowd) {
        // This is the fewest posters n with crowd − 6 below 3n, so base answer 5 (6 customers)
        // plus randrange(n, 3n) gives the crowd exactly. For example, a crowd of 80 gives n = 77 /
        // 3 = 25, and the answer 74 falls inside [25, 75).
        const long long posters = (crowd - 6 + 3) / 3;
        r.range(5, 15, 5).range(posters, 3 * posters, crowd - 6);
        return static_cast<int>(posters);
    };
    // At 1.5 each plain turn draws a scoffer chance; both chances are 2, so nobody scoffs,
    // complains or buys a second glass.
    auto script_plain_turns = [](ScriptedRandom& r, int turns) {
        for (int i = 0; i < turns; ++i) {
            customer(r, "a teacher");
            chance(r, 2);
            customer(r, "a jogger");
            chance(r, 2);
        }
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool wrong = c.lemons_per_gallon > 7;
        // The complaint threshold is 90 in mode 1 and 75 in mode 3, the only modes here.
        const int complaint = c.mode == 1 ? 90 : 75;
        int angry = 0;
        // With the sour recipe in mode 1, tastes 90 and 100 complain: 2 of every 6, so 20 of the
        // 60 turns.
        for (int i = 0; i < tested; ++i) angry += wrong && tastes[i % 6] >= complaint;

        // The crowd is exactly what the turns use up: each angry customer
        // takes a second potential customer along.
        auto sale = [&](int plain_turns) {
            const int crowd = plain_turns + tested + angry;
            // Stock of a million makes sure no supply or cup stop comes before the crowd is gone.
            Player p = stocked(1'000'000, 1'000'000, 1'000'000, c.mode);
            Tablet t = dry_tablet();
            ScriptedRandomScope scope;
            ScriptedRandom& r = scope.source;
            p.posters = script_crowd(r, crowd);
            script_plain_turns(r, plain_turns);
            for (int i = 0; i < tested; ++i) {
                customer(r, "a teacher", LIKES[static_cast<std::size_t>(i) % LIKES.size()]);
                // The scoff chances cycle 74, 75, 2, 100, so exactly every other tested turn
                // scoffs, giving tested / 2 scoffs.
                chance(r, scoffs[i % 4]);
                customer(r, PERSONS[static_cast<std::size_t>(i) % PERSONS.size()], LIKES[2],
                         DISLIKES[static_cast<std::size_t>(i) % DISLIKES.size()]);
                chance(r, tastes[i % 6]);
                if (wrong && tastes[i % 6] >= complaint) other(r, "a friend of yours");
            }
            auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", c.lemons_per_gallon, 1, price);
            return std::make_tuple(lines, summary, p);
        };
        // own is the 60 tested turns alone, where they are narrated; the long sale puts 10,000
        // plain turns first, so the tested turns fall past the narration.
        const auto [own_lines, own, own_player] = sale(0);
        const auto [lines, long_sale, player] = sale(told);

        EXPECT_EQ(own_lines.back(), NO_CUSTOMERS);
        EXPECT_EQ(count_lines(own_lines, untold), 0);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2], untold);
        EXPECT_EQ(lines.back(), NO_CUSTOMERS);
        // Only the plain turns are told (the turns under test have other buyers).
        EXPECT_EQ(count_lines(lines, "You sell a glass of lemonade to a jogger."), told);
        EXPECT_EQ(count_lines(lines, "You sell a glass of lemonade to a teacher."), 0);

        // The long sale must equal the short one plus the plain turns' customers, glasses and
        // takings. Only the advertising bonus differs, because it came from a different poster
        // count.
        SaleSummary expected = own;
        expected.all_customers += told;
        expected.advert_bonus = long_sale.advert_bonus;
        expected.sold += told;
        expected.net += told * price;
        EXPECT_EQ(long_sale, expected);
        // The pattern reaches every path: scoffs, complaints, second glasses.
        EXPECT_EQ(own.scoff, tested / 2);
        EXPECT_EQ(own.angry, angry);
        EXPECT_EQ(own.bonus_customers > 0, !wrong);
        EXPECT_EQ(player.cups, own_player.cups - told);
        // 10,000 glasses at 8 per gallon is 1,250 gallons of lemons.
        EXPECT_EQ(player.lemons, own_player.lemons - told / 8 * c.lemons_per_gallon);
        EXPECT_EQ(player.glasses_sold[0], own_player.glasses_sold[0] + told);
        EXPECT_EQ(player.cash, own_player.cash + told * price);
    }

    // One turn past the told ones.
    Player p = stocked(1'000'000, 1'000'000, 1'000'000, 1);
    Tablet t = dry_tablet();
    ScriptedRandomScope scope;
    // 10,001 plain turns leave one turn past the narration, so the note uses the singular.
    p.posters = script_crowd(scope.source, told + 1);
    script_plain_turns(scope.source, told + 1);
    auto [lines, summary] = simulate_sales_day(p, t, "Near the mall", 4, 1, price);
    EXPECT_EQ(lines[lines.size() - 2], "1 more customer came to your stand after these. The report counts them all.");
    EXPECT_EQ(summary.sold, told + 1);
}

namespace {

// Draws from a fixed seed: the same long sale every run.
class SeededRandom final : public RandomSource {
public:
    // Answers from [a, b), the half-open range the scripted draws assume, for example randrange(1,
    // 100) + 1 for a chance.
    long long randrange(long long a, long long b) override {
        return std::uniform_int_distribution<long long>(a, b - 1)(engine_);
    }
    // Answers an index from 0 to n − 1.
    std::size_t choice_index(std::size_t n) override {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
    }

private:
    // The fixed seed 7 gives the same sequence on every run.
    std::mt19937_64 engine_{7};
};

}  // namespace

TEST(SalesDay, ASaleEndsAfterTenMillionTurns) {
    // Posters and stock for hundreds of millions: the crowd goes home after
    // ten million turns, the narration holds its first ten thousand, and
    // what is left of the stock stays.
    Player p = stocked(MAX_SAVED_COUNT, MAX_SAVED_COUNT, MAX_SAVED_COUNT, 1);
    p.posters = MAX_SAVED_COUNT;
    Tablet t = dry_tablet("hot");
    SeededRandom seeded;
    // The seeded source is installed only for this sale and removed straight after, so later tests
    // get the default source back.
    set_random_source(&seeded);
    auto [lines, summary] = simulate_sales_day(p, t, "The park", 4, 1, 1.5);
    set_random_source(nullptr);
    // Each turn sells one glass, plus one more for each bonus customer, so subtracting the bonus
    // customers gives the number of turns.
    const int turns = summary.sold - summary.bonus_customers;
    EXPECT_EQ(turns, 10'000'000);
    // The crowd is larger than the turns and discouraged people together, so the turn limit, not
    // the crowd, ended the sale.
    EXPECT_GT(summary.all_customers, turns + summary.angry);
    EXPECT_EQ(p.cups, MAX_SAVED_COUNT - summary.sold);
    EXPECT_EQ(lines.back(), NO_CUSTOMERS);
    // Ten million turns less the 10,000 narrated ones leaves 9,990,000 untold.
    EXPECT_EQ(lines[lines.size() - 2], "9990000 more customers came to your stand after these. The report counts them all.");
    // The narration stays bounded even though the sale ran ten million turns.
    EXPECT_LT(lines.size(), 50'000u);
}
