// Whole games played through the rules alone, with every draw scripted: the
// calls are the ones the screens make, in their order, from a new player on
// "Easy" with a goal of $100.00 in 15 days to a win and to a loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "game_draws.h"
#include "game_state.h"
#include "scripted_random.h"

using namespace game_draws;

namespace {

// A new game on "Easy" with a custom goal, as the set-up leaves it.
Player new_easy_player() {
    Player p;
    p.name = "Sam";
    p.apply_difficulty(1);
    p.goal = Goal{100.0, 15};
    return p;
}

struct DayEnd {
    std::vector<std::string> lines;
    bool finished = false;
    bool won = false;
};

// The end of a day: the stock held at zero or more, the roll-over, the
// deliveries now due, and the verdict on the goal.
DayEnd end_the_day(Player& p, Tablet& t) {
    for (int* stock : {&p.lemons, &p.sugar, &p.cups, &p.boards}) *stock = std::max(0, *stock);
    DayEnd end;
    end.lines = t.advance_day(p);
    for (auto& line : t.do_delivery(p)) end.lines.push_back(line);
    if (p.goal) std::tie(end.finished, end.won) = t.goal_status(p);
    return end;
}

// One package of the shop into the cart (no e-coupon is drawn in these games).
void add_package(Player& p, const std::string& item_key, std::size_t package) {
    const ShopItem& item = shop_item(item_key);
    p.cart.push_back({item_key, item.quantities[package], item.prices[package]});
}

// The checkout: the cart and the fee are paid, the cart becomes one order
// arriving after ship_days, and what is due arrives at once.
std::vector<std::string> checkout(Player& p, Tablet& t, int ship_days, double fee) {
    double bill = 0.0;
    for (const CartItem& line : p.cart) bill += line.cost;
    p.cash -= bill + fee;
    t.orders.clear();
    for (const CartItem& line : p.cart) t.orders.push_back({p.day + ship_days, line.item_key, line.qty, line.cost});
    p.cart.clear();
    return t.do_delivery(p);
}

struct Sale {
    std::vector<std::string> lines;
    SaleSummary summary;
    std::vector<std::string> report;
};

Sale sell(Player& p, const Tablet& t, const std::string& place, int lemons, int sugar_cups, double price) {
    auto [lines, summary] = simulate_sales_day(p, t, place, lemons, sugar_cups, price);
    auto report = build_sale_report(p, t, place, price, summary);
    return {lines, summary, report};
}

}  // namespace

TEST(WholeGame, SellingFifteenGlassesADayAtTwoDollarsWinsAtTheEndOfTheFourthDay) {
    ScriptedRandomScope scope;
    ScriptedRandom& r = scope.source;
    Player p = new_easy_player();
    new_tablet(r);
    Tablet t;
    ASSERT_EQ(p.cash, 25.0);

    // Day 1, from the starting stock: 12 lemons, 5 bags of sugar, 20 cups.
    crowd(r, 14);
    one_glass_turns(r, 15, 2.0);
    Sale day1 = sell(p, t, "The park", 4, 2, 2.0);
    EXPECT_EQ(day1.summary.sold, 15);
    EXPECT_EQ(day1.summary.lost_glasses, 1);
    EXPECT_EQ(day1.report.front(), "Sales report for Monday, the 1st day of your business enterprise.");
    EXPECT_EQ(p.cash, 55.0);
    EXPECT_EQ((std::vector<int>{p.lemons, p.sugar, p.cups}), (std::vector<int>{4, 3, 5}));

    // Restock for the days to come, delivered tomorrow.
    add_package(p, "lemons", 2);
    add_package(p, "sugar", 2);
    add_package(p, "cups", 2);
    EXPECT_TRUE(checkout(p, t, 1, 3.0).empty());
    EXPECT_DOUBLE_EQ(p.cash, 55.0 - 32.55 - 3.0);
    EXPECT_EQ(t.orders.size(), 3u);

    roll_over(r, p.posters);
    DayEnd end = end_the_day(p, t);
    EXPECT_EQ(end.lines, (std::vector<std::string>{"Your order of 60 lemons has arrived.",
                                                   "Your order of 10 sugar has arrived.",
                                                   "Your order of 100 cups has arrived."}));
    EXPECT_FALSE(end.finished);
    EXPECT_EQ((std::vector<int>{p.day, p.lemons, p.sugar, p.cups}), (std::vector<int>{2, 64, 13, 105}));
    EXPECT_EQ(p.profits, (std::array<double, 2>{0.0, 30.0}));

    // Days 2 to 4 sell the same; the goal is met once the takings pass $100.
    const char* const weekdays[] = {"Tuesday", "Wednesday", "Thursday"};
    for (int day = 2; day <= 4; ++day) {
        SCOPED_TRACE(testing::Message() << "day " << day);
        crowd(r, 14);
        one_glass_turns(r, 15, 2.0);
        Sale sale = sell(p, t, "The park", 4, 2, 2.0);
        EXPECT_EQ(sale.summary.sold, 15);
        EXPECT_EQ(sale.report.front(), std::string("Sales report for ") + weekdays[day - 2] + ", the " +
                                           ordinal(day) + " day of your business enterprise.");
        roll_over(r, p.posters);
        end = end_the_day(p, t);
        EXPECT_TRUE(end.lines.empty());
        EXPECT_EQ(end.finished, day == 4);
        EXPECT_EQ(end.won, day == 4);
    }
    EXPECT_EQ(p.day, 5);
    EXPECT_DOUBLE_EQ(p.cash, 109.45);
    EXPECT_EQ(p.profits, (std::array<double, 2>{0.0, 120.0}));
    EXPECT_EQ(p.glasses_sold, (std::array<int, 2>{0, 60}));
    EXPECT_EQ((std::vector<int>{p.lemons, p.sugar, p.cups}), (std::vector<int>{40, 7, 60}));
}

TEST(WholeGame, SellingTooLittleLosesWhenTheFifteenthDayBegins) {
    ScriptedRandomScope scope;
    ScriptedRandom& r = scope.source;
    Player p = new_easy_player();
    new_tablet(r);
    Tablet t;

    // Day 1: both poster boards go up as posters, which ends the day.
    p.boards -= 2;
    p.posters += 2;
    roll_over(r, p.posters, "stormy");
    DayEnd end = end_the_day(p, t);
    EXPECT_TRUE(end.lines.empty());
    EXPECT_FALSE(end.finished);

    // Day 2 is stormy: the sale is rained out, draws nothing and changes nothing.
    const Player before_rain = p;
    Sale rained = sell(p, t, "The school", 4, 2, 0.5);
    EXPECT_TRUE(rained.summary.rained_out);
    EXPECT_EQ(rained.lines, std::vector<std::string>{"Oh no! It is raining. You will not sell any lemonade today."});
    EXPECT_EQ(rained.report.size(), 2u);
    EXPECT_EQ(p, before_rain);
    roll_over(r, p.posters, "sunny", 1, 1);
    end = end_the_day(p, t);
    EXPECT_EQ(end.lines, std::vector<std::string>{"1 of your advertisement poster was lost to weather damage."});
    EXPECT_EQ(p.posters, 1);

    // Day 3: a sour gallon at five cents to a crowd grown by the one poster.
    crowd(r, 5, 1, 1);
    one_glass_turns(r, 7, 0.05);
    Sale sour = sell(p, t, "The park", 12, 1, 0.05);
    EXPECT_EQ(sour.summary.all_customers, 7);
    EXPECT_EQ(sour.summary.sold, 7);
    EXPECT_EQ(sour.lines.back(), "Hmm, it doesn't look like any more customers are showing up today.");
    EXPECT_DOUBLE_EQ(p.cash, 25.35);
    EXPECT_EQ(p.lemons, 0);

    // Cups bought with same-day shipping arrive during the checkout.
    add_package(p, "cups", 0);
    EXPECT_EQ(checkout(p, t, 0, 5.0), std::vector<std::string>{"Your order of 10 cups has arrived."});
    EXPECT_EQ(p.cups, 23);
    EXPECT_TRUE(t.orders.empty());

    // Then the days just end: the game goes on until the fifteenth day begins.
    while (p.day < 15) {
        SCOPED_TRACE(testing::Message() << "end of day " << p.day);
        roll_over(r, p.posters);
        end = end_the_day(p, t);
        EXPECT_EQ(end.finished, p.day == 15);
        EXPECT_FALSE(end.won);
    }
    EXPECT_TRUE(end.finished);
    EXPECT_DOUBLE_EQ(p.cash, 18.85);
    EXPECT_DOUBLE_EQ(p.profits[1], 0.35);
    EXPECT_EQ(p.glasses_sold, (std::array<int, 2>{0, 7}));
    EXPECT_EQ(t.day_list.front(), "Monday");  // day 15 is a Monday again
}
