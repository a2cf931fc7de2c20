/*
 * Checks the lines build_sale_report produces from a SaleSummary, the player's day and mode, the
 * tablet's weather and day list, the location name and the price. The helpers build a dry tablet
 * with a chosen weather, a player with only day and mode set, and a summary whose rained-out flag
 * is false. The tests cover the rained-out short form, the weekday and ordinal heading, singular
 * and plural wording, the easy-mode hints, and which lines drop out when a count is zero. Some
 * tests run under a ScriptedRandomScope with nothing scripted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_state.h"
#include "scripted_random.h"

namespace {

using Lines = std::vector<std::string>;

// The day list is DAY_NAMES unrotated, so the report's weekday is Monday unless a test rotates
// day_list; rain is false, so the weather alone decides the weather line.
Tablet report_tablet(const std::string& weather) {
    return Tablet(DAY_NAMES, weather, false, SALE_OPTIONS[0], {EVENTS[0]}, {});
}

// Only day and mode are set; the report reads day for the ordinal and mode for the hints.
Player on_day(int day, int mode) {
    Player p;
    p.day = day;
    p.mode = mode;
    return p;
}

// Arguments follow SaleSummary's field order: all customers, weather, advertising and location
// bonuses, sold, net, lost glasses, scoffs, angry, bonus customers and lost value; the trailing
// rained-out flag is always false here.
SaleSummary summary_of(int all, int weather, int advert, int loc, int sold, double net, int lost, int scoff, int angry,
                       int bonus, double lost_value) {
    return SaleSummary{all, weather, advert, loc, sold, net, lost, scoff, angry, bonus, lost_value, false};
}

}  // namespace

// With the rained-out flag set, the report stops after the heading and the weather line, whatever
// the counts hold.
TEST(SaleReport, RainedOutDayHasHeadingAndWeatherOnly) {
    Tablet t = report_tablet("stormy");
    const SaleSummary rained{0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, 0.0, true};
    ScriptedRandomScope no_draws;
    EXPECT_EQ(build_sale_report(on_day(1, 1), t, "The park", 0.25, rained),
              (Lines{"Sales report for Monday, the 1st day of your business enterprise.",
                     "Today's weather was stormy."}));
}

// turns is how far day_list is rotated left; the heading's weekday follows the front of the
// rotated list, not the day number.
TEST(SaleReport, HeadingUsesTodaysWeekdayAndOrdinal) {
    struct Case { int day; int turns; const char* heading; };
    for (const Case& c : {Case{1, 0, "Sales report for Monday, the 1st day of your business enterprise."},
                          Case{11, 3, "Sales report for Thursday, the 11th day of your business enterprise."},
                          Case{22, 6, "Sales report for Sunday, the 22nd day of your business enterprise."},
                          Case{103, 1, "Sales report for Tuesday, the 103rd day of your business enterprise."}}) {
        Tablet t = report_tablet("hot");
        // Rotating left by turns brings DAY_NAMES[turns] to the front; for example turns 3 gives
        // Thursday, and day 103 with turns 1 reads Tuesday, the 103rd.
        std::rotate(t.day_list.begin(), t.day_list.begin() + c.turns, t.day_list.end());
        auto lines = build_sale_report(on_day(c.day, 2), t, "The park", 0.25,
                                       summary_of(6, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, 0.0));
        EXPECT_EQ(lines.at(0), c.heading);
    }
}

// Mode 1 at $0.75 with every count at one. The angry loss is two glasses, 2 × 0.75 = $1.50, and
// the repeat business is one glass, $0.75. The closing loss line prints lost_value, 2.25, as
// given. The location line comes before the advertising line, although the summary holds
// advertising first.
TEST(SaleReport, CountsOfOneAreSingularButSoldStaysPlural) {
    ScriptedRandomScope no_draws;
    auto lines = build_sale_report(on_day(4, 1), report_tablet("hot"), "The park", 0.75,
                                   summary_of(5, 1, 1, 1, 1, 0.75, 1, 1, 1, 1, 2.25));
    EXPECT_EQ(lines, (Lines{
                         "Sales report for Monday, the 4th day of your business enterprise.",
                         "Today's weather was hot.",
                         "Today, there were 5 potential customers at your selected location, The park.",
                         "The pleasant weather brought in an additional 1 customer.",
                         "You chose an excellent location today. This brought in 1 potential customer.",
                         "Your advertising brought in 1 potential customer.",
                         "You earned $0.75 today.",
                         "You sold 1 glasses of lemonade today!",
                         "You had to dispose of 1 glass of lemonade that went unsold.",
                         "1 customer scoffed at your high prices.",
                         "Could your price be too high?",
                         "1 person did not like the taste of your lemonade. They discouraged 1 other person from "
                         "even trying your product.",
                         "That was $1.50 you lost in potential sales.",
                         "Could your recipe need perfecting?",
                         "1 person loved your product and bought an extra glass.",
                         "You made $0.75 in repeat business!",
                         "You lost $2.25 in lost product and potential sales today.",
                     }));
}

// Modes 2 and 3 must give the same lines, with neither hint after the scoff or complaint lines. At
// $0.50, two angry customers give $2.00 lost and four bonus customers give $2.00 repeat business.
TEST(SaleReport, PluralCountsAndNoHintsOutsideEasyMode) {
    for (int mode : {2, 3}) {
        auto lines = build_sale_report(on_day(2, mode), report_tablet("hot"), "Near the mall", 0.5,
                                       summary_of(40, 7, 12, 15, 20, 10.0, 3, 2, 2, 4, 3.5));
        EXPECT_EQ(lines, (Lines{
                             "Sales report for Monday, the 2nd day of your business enterprise.",
                             "Today's weather was hot.",
                             "Today, there were 40 potential customers at your selected location, Near the mall.",
                             "The pleasant weather brought in an additional 7 customers.",
                             "You chose an excellent location today. This brought in 15 potential customers.",
                             "Your advertising brought in 12 potential customers.",
                             "You earned $10.00 today.",
                             "You sold 20 glasses of lemonade today!",
                             "You had to dispose of 3 glasses of lemonade that went unsold.",
                             "2 customers scoffed at your high prices.",
                             "2 people did not like the taste of your lemonade. They discouraged 2 other people "
                             "from even trying your product.",
                             "That was $2.00 you lost in potential sales.",
                             "4 people loved your product and bought an extra glass.",
                             "You made $2.00 in repeat business!",
                             "You lost $3.50 in lost product and potential sales today.",
                         }))
            << "mode " << mode;
    }
}

TEST(SaleReport, AngryLossCountsTwiceAndQuietDayLosesNothing) {
    // Two angry customers at $0.50: the report counts two glasses each
    // ($2.00) while the day's lost value holds one each ($1.00).
    auto angry = build_sale_report(on_day(1, 3), report_tablet("sunny"), "The school", 0.5,
                                   summary_of(9, 0, 0, 0, 5, 2.5, 0, 0, 2, 0, 1.0));
    // Zero weather, location and advertising bonuses drop their lines, and zero lost glasses gives
    // the no-waste line instead of a count. Mode 3 adds no hints.
    EXPECT_EQ(angry, (Lines{
                         "Sales report for Monday, the 1st day of your business enterprise.",
                         "Today's weather was sunny.",
                         "Today, there were 9 potential customers at your selected location, The school.",
                         "You earned $2.50 today.",
                         "You sold 5 glasses of lemonade today!",
                         "You didn't waste any product today.",
                         "2 people did not like the taste of your lemonade. They discouraged 2 other people from "
                         "even trying your product.",
                         "That was $2.00 you lost in potential sales.",
                         "You lost $1.00 in lost product and potential sales today.",
                     }));

    // Easy mode without posters gets the advertising hint; disliking buyers
    // who did not complain leave no trace.
    auto quiet = build_sale_report(on_day(1, 1), report_tablet("cloudy"), "The town square", 0.05,
                                   summary_of(6, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, 0.0));
    // Zero scoffs and zero angry customers leave no line or hint, yet the sold and earned lines
    // always appear, even at $0.00.
    EXPECT_EQ(quiet, (Lines{
                         "Sales report for Monday, the 1st day of your business enterprise.",
                         "Today's weather was cloudy.",
                         "Today, there were 6 potential customers at your selected location, The town square.",
                         "Advertising might help bring in more customers.",
                         "You earned $0.00 today.",
                         "You sold 0 glasses of lemonade today!",
                         "You didn't waste any product today.",
                         "You lost $0.00 in lost product and potential sales today.",
                     }));
}
