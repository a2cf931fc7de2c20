/*
 * Tests the lemonade game's Tablet: its constructor, its day change, its deliveries and its goal
 * check. Each test installs a ScriptedRandomScope and scripts every draw it expects, so the random
 * draws are checked for their order, kind and bounds as well as their answers. A missing or extra
 * draw fails the test, and so does a draw with other bounds. The tablets built by quiet_tablet
 * start from fixed fields, so a test can script only the draws that come after.
 */
#include <gtest/gtest.h>

#include "game_state.h"
#include "scripted_random.h"

namespace {

// These are the list sizes that each scripted pick states. ScriptedRandom fails a choice draw
// whose n differs, so each value must equal the length of the list the tablet draws from.
constexpr std::size_t kWeather = 4, kEvents = 12, kCoupons = 4;
// The values are indexes into WEATHER_CHOICES. They are used both as the scripted weather pick and
// to look up the expected weather string.
enum Weather { Cloudy = 0, Sunny = 1, Hot = 2, Stormy = 3 };

// A tablet built from given fields that needs no draw at all.
Tablet quiet_tablet() {
    // Every field is filled in, so the constructor draws nothing. A scope with an empty script
    // would report any draw it made.
    return Tablet(DAY_NAMES, "sunny", false, SALE_OPTIONS[0], {EVENTS[0]}, {});
}

}  // namespace

// The script order fixes the construction order: weather pick, then the rain chance, then the
// coupon chance and coupon pick, then the event pick.
TEST(TabletConstruction, DrawsWeatherRainCouponAndEventInOrder) {
    struct Case {
        const char* what;
        Weather weather;
        // Only cloudy weather draws for rain. The other three kinds have their rain fixed without
        // a draw.
        int rain_draw;       // 0: no rain draw expected
        int coupon_chance;
        int coupon_pick;     // -1: no pick expected
        int event_pick;
        bool rain;
    };
    const Case cases[] = {
        {"cloudy, dry, no coupon", Cloudy, 64, 50, -1, 3, false},
        {"cloudy, rain, coupon", Cloudy, 65, 51, 2, 11, true},
        {"sunny never draws rain", Sunny, 0, 99, 0, 0, false},
        {"hot never draws rain", Hot, 0, 1, -1, 5, false},
        {"stormy always rains", Stormy, 0, 50, -1, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scope for each case, so its destructor checks that every scripted draw of that
        // case was used.
        ScriptedRandomScope scope;
        scope.source.pick(kWeather, c.weather);
        if (c.rain_draw) scope.source.chance(c.rain_draw);
        scope.source.chance(c.coupon_chance);
        // The coupon pick is scripted only where the chance succeeds. In these rows that means a
        // chance above 50.
        if (c.coupon_pick >= 0) scope.source.pick(kCoupons, c.coupon_pick);
        scope.source.pick(kEvents, c.event_pick);

        Tablet t;
        EXPECT_EQ(t.day_list, DAY_NAMES);
        EXPECT_EQ(t.daily_weather, WEATHER_CHOICES[c.weather]);
        EXPECT_EQ(t.rain, c.rain);
        if (c.coupon_pick >= 0) {
            EXPECT_EQ(t.sale, SALE_OPTIONS[c.coupon_pick]);
        } else {
            EXPECT_FALSE(t.sale.has_value());
        }
        EXPECT_EQ(t.event_list, std::vector<LocalEvent>{EVENTS[c.event_pick]});
        EXPECT_TRUE(t.orders.empty());
    }
}

// A tablet rebuilt from saved fields draws only for the fields left empty. A given rain flag is
// kept as it was.
TEST(TabletConstruction, RebuiltTabletDrawsOnlyWhatIsMissing) {
    {
        ScriptedRandomScope scope;  // everything present: no draw at all
        Tablet t = quiet_tablet();
        EXPECT_EQ(t.sale, SALE_OPTIONS[0]);
    }
    {
        ScriptedRandomScope scope;  // a saved day without a coupon rolls again
        scope.source.chance(80).pick(kCoupons, 3);
        Tablet t(DAY_NAMES, "cloudy", true, std::nullopt, {EVENTS[1]}, {{3, "cups", 10, 1.5}});
        EXPECT_EQ(t.sale, SALE_OPTIONS[3]);
        EXPECT_TRUE(t.rain);  // the saved rain is kept, not drawn again
        EXPECT_EQ(t.orders.size(), 1u);
    }
    {
        ScriptedRandomScope scope;  // empty weather and event are drawn in order
        scope.source.pick(kWeather, Cloudy).chance(70).pick(kEvents, 4);
        // The weather is empty, so it is drawn, and the cloudy draw brings a rain chance. The
        // coupon is present, so there is no coupon draw. The event list is empty, so the event is
        // drawn last.
        Tablet t(DAY_NAMES, "", false, SALE_OPTIONS[1], {}, {});
        EXPECT_TRUE(t.rain);
        EXPECT_EQ(t.event_list[0], EVENTS[4]);
    }
}

TEST(TabletDraws, RainAndCouponThresholds) {
    struct Case { const char* weather; std::optional<int> draw; bool rain; };
    for (const Case& c : {Case{"stormy", {}, true}, Case{"sunny", {}, false}, Case{"hot", {}, false},
                          Case{"cloudy", 64, false}, Case{"cloudy", 65, true}, Case{"cloudy", 1, false},
                          Case{"cloudy", 99, true}}) {
        Tablet t = quiet_tablet();
        ScriptedRandomScope scope;
        if (c.draw) scope.source.chance(*c.draw);
        t.daily_weather = c.weather;
        // Rain starts as the opposite of the expected value, so a check_rain that left the flag
        // alone would fail.
        t.rain = !c.rain;
        t.check_rain();
        EXPECT_EQ(t.rain, c.rain) << c.weather << " " << c.draw.value_or(0);
    }
    struct SaleCase { int draw; bool coupon; };
    // These rows pin the coupon threshold: 50 and below give no coupon, 51 and above give one. The
    // pick follows only on success.
    for (const SaleCase& c : {SaleCase{50, false}, SaleCase{51, true}, SaleCase{1, false}, SaleCase{99, true}}) {
        Tablet t = quiet_tablet();
        ScriptedRandomScope scope;
        scope.source.chance(c.draw);
        if (c.coupon) scope.source.pick(kCoupons, 1);
        t.roll_sale();
        EXPECT_EQ(t.sale.has_value(), c.coupon) << c.draw;
        if (c.coupon) {
            EXPECT_EQ(t.sale, SALE_OPTIONS[1]);
        }
    }
}

// advance_day draws the event first, then the weather. This is a different order from the
// constructor.
TEST(AdvanceDay, DrawsInOrderAndMovesTheDaysTotals) {
    Tablet t = quiet_tablet();
    Player p;
    p.day = 4;
    p.profits = {12.5, 40.0};
    p.glasses_sold = {25, 80};
    // Damage is drawn only from two posters up; the PosterDamage table shows 0 and 1 with no draw.
    p.posters = 1;  // one poster: no damage draw
    ScriptedRandomScope scope;
    scope.source.pick(kEvents, 9)        // event first
        .pick(kWeather, Cloudy)          // then weather
        .chance(65)                      // rain, because cloudy
        .chance(51)                      // coupon chance
        .pick(kCoupons, 2);              // coupon pick
    std::vector<std::string> lines = t.advance_day(p);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(p.day, 5);
    EXPECT_EQ(t.day_list.front(), "Tuesday");
    EXPECT_EQ(t.day_list.back(), "Monday");
    EXPECT_EQ(t.event_list, std::vector<LocalEvent>{EVENTS[9]});
    EXPECT_EQ(t.daily_weather, "cloudy");
    EXPECT_TRUE(t.rain);
    EXPECT_EQ(t.sale, SALE_OPTIONS[2]);
    // The first entry is today's amount. It is added to the second and then set to zero: 40.0 +
    // 12.5 = 52.5, and likewise 80 + 25 = 105 glasses.
    EXPECT_EQ(p.profits, (std::array<double, 2>{0.0, 52.5}));
    EXPECT_EQ(p.glasses_sold, (std::array<int, 2>{0, 105}));
    EXPECT_EQ(p.posters, 1);
}

// The failed chance of 50 leaves sale empty, even though quiet_tablet started with a coupon.
TEST(AdvanceDay, OldCouponIsClearedWhenTheNewRollFails) {
    Tablet t = quiet_tablet();
    Player p;
    ScriptedRandomScope scope;
    scope.source.pick(kEvents, 0).pick(kWeather, Sunny).chance(50);
    t.advance_day(p);
    EXPECT_FALSE(t.sale.has_value());
}

// No scope is installed here, so the tablet uses the system source and the test checks only the
// rotation.
TEST(AdvanceDay, SevenDaysTurnTheWeekOnce) {
    Tablet t = quiet_tablet();
    Player p;
    for (int i = 0; i < 7; ++i) {
        // Day 1 maps to DAY_NAMES[0]. After seven advances the list is back in its first order and
        // the day has reached 8.
        EXPECT_EQ(t.day_list.front(), DAY_NAMES[(p.day - 1) % 7]);
        t.advance_day(p);
    }
    EXPECT_EQ(t.day_list, DAY_NAMES);
    EXPECT_EQ(p.day, 8);
}

TEST(AdvanceDay, PosterDamage) {
    struct Case {
        int posters;
        std::optional<int> damage_chance;  // none: no draw expected
        std::optional<int> k;              // none: no k draw expected
        int after;
        const char* line;                  // nullptr: no line
    };
    // A chance of 74 leaves all posters, and 75 or more damages them. The second draw, k, is taken
    // from 1 to the poster count. The rows pin the loss for each k and the singular or plural
    // message.
    const Case cases[] = {
        {0, {}, {}, 0, nullptr},
        {1, {}, {}, 1, nullptr},
        {2, 74, {}, 2, nullptr},
        {2, 75, 1, 1, "1 of your advertisement poster was lost to weather damage."},
        {3, 99, 2, 2, "1 of your advertisement poster was lost to weather damage."},
        {4, 80, 3, 2, "2 of your advertisement posters were lost to weather damage."},
        {6, 80, 5, 4, "2 of your advertisement posters were lost to weather damage."},
        {7, 80, 6, 4, "3 of your advertisement posters were lost to weather damage."},
        {10, 80, 9, 6, "4 of your advertisement posters were lost to weather damage."},
        {10, 80, 1, 9, "1 of your advertisement poster was lost to weather damage."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posters);
        Tablet t = quiet_tablet();
        Player p;
        p.posters = c.posters;
        ScriptedRandomScope scope;
        // The sunny weather gives no rain draw, and the coupon chance of 10 fails with no pick.
        // After that, only the damage draws remain.
        scope.source.pick(kEvents, 0).pick(kWeather, Sunny).chance(10);
        if (c.damage_chance) scope.source.chance(*c.damage_chance);
        if (c.k) scope.source.range(1, c.posters, *c.k);
        std::vector<std::string> lines = t.advance_day(p);
        EXPECT_EQ(p.posters, c.after);
        if (c.line) {
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(AdvanceDay, DamageNeverTakesTheLastPoster) {
    for (int posters = 2; posters <= 10; ++posters) {
        for (int k = 1; k < posters; ++k) {
            Tablet t = quiet_tablet();
            Player p;
            p.posters = posters;
            ScriptedRandomScope scope;
            // For every poster count from 2 to 10, and every k the rows allow below that count,
            // the damaging chance of 75 is used.
            scope.source.pick(kEvents, 0).pick(kWeather, Sunny).chance(10).chance(75).range(1, posters, k);
            t.advance_day(p);
            EXPECT_GE(p.posters, 1) << posters << " posters, k " << k;
        }
    }
}

// Only orders whose day equals the player's day are delivered, in list order. Later orders stay in
// the list.
TEST(Delivery, DueOrdersArriveInOrderAndOthersWait) {
    Tablet t = quiet_tablet();
    t.orders = {{5, "lemons", 36, 8.1}, {6, "cups", 50, 5.65}, {5, "poster board", 10, 3.0},
                {5, "sugar", 5, 4.99}};
    Player p;
    p.day = 4;
    EXPECT_TRUE(t.do_delivery(p).empty());
    EXPECT_EQ(t.orders.size(), 4u);
    EXPECT_EQ(p.lemons, 0);

    p.day = 5;
    // The name of each item picks the stock it goes to; poster board goes to boards.
    std::vector<std::string> lines = t.do_delivery(p);
    EXPECT_EQ(lines, (std::vector<std::string>{"Your order of 36 lemons has arrived.",
                                               "Your order of 10 poster board has arrived.",
                                               "Your order of 5 sugar has arrived."}));
    EXPECT_EQ(p.lemons, 36);
    EXPECT_EQ(p.boards, 10);
    EXPECT_EQ(p.sugar, 5);
    EXPECT_EQ(p.cups, 0);
    EXPECT_EQ(t.orders, (std::vector<PendingOrder>{{6, "cups", 50, 5.65}}));
    // Delivery does not touch cash.
    EXPECT_EQ(p.cash, 25.0);  // paid at checkout, not here
}

// An item with no matching stock still gives its message and leaves the list. The Player compares
// equal to its copy from before.
TEST(Delivery, UnknownItemIsNarratedButAddsNothing) {
    Tablet t = quiet_tablet();
    t.orders = {{1, "lemonade stand", 2, 1.0}};
    Player p;
    Player before = p;
    EXPECT_EQ(t.do_delivery(p), std::vector<std::string>{"Your order of 2 lemonade stand has arrived."});
    EXPECT_EQ(p, before);
    EXPECT_TRUE(t.orders.empty());
}

// advance_day takes day 4 to day 5, and the order for day 5 is then due.
TEST(Delivery, OrderArrivesAfterTheRollOverReachesItsDay) {
    Tablet t = quiet_tablet();
    t.orders = {{5, "lemons", 12, 2.75}};
    Player p;
    p.day = 4;
    t.advance_day(p);
    EXPECT_EQ(t.do_delivery(p), std::vector<std::string>{"Your order of 12 lemons has arrived."});
    EXPECT_EQ(p.lemons, 12);
}

// Each row is checked against the goal of 200.0 by day 30. The test's own notes mark the borders:
// takings must exceed the target, and cash equal to it still loses.
TEST(GoalStatus, Verdicts) {
    struct Case { int day; double cash, takings; bool finished, won; };
    const Case cases[] = {
        {12, 210.0, 230.0, true, true},
        {30, 150.0, 180.0, true, false},
        {30, 250.0, 150.0, false, false},
        {40, 150.0, 200.0, false, false},
        {29, 100.0, 50.0, false, false},
        {5, 200.0, 200.01, true, true},
        {5, 200.0, 200.0, false, false},   // takings must exceed the target
        {30, 200.0, 199.0, true, false},   // cash equal to the target still loses
        {31, 199.99, 300.0, false, false}, // takings reached: play goes on
    };
    Tablet t = quiet_tablet();
    for (const Case& c : cases) {
        Player p;
        p.goal = Goal{200.0, 30};
        p.day = c.day;
        p.cash = c.cash;
        // Only the second profit total is compared with the target. The 999.0 in the first entry
        // would win every row if it counted.
        p.profits = {999.0, c.takings};  // today's takings do not count
        Player before = p;
        EXPECT_EQ(t.goal_status(p), std::make_pair(c.finished, c.won))
            << "day " << c.day << " cash " << c.cash << " takings " << c.takings;
        // goal_status must not change the player; it compares equal to the copy from before.
        EXPECT_EQ(p, before);
    }
}
