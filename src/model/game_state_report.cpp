// The sales report of one selling day.
#include "game_state.h"

namespace {

// "1 customer", "2 customers", "0 customers".
std::string count_of(int n, const char* singular, const char* plural) {
    // Only exactly 1 takes the singular; 0 and every other count take the plural.
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace

// Lines come in a fixed order: the heading and weather, then customers, earnings, waste and
// complaints, and last the total lost. Each optional line is chosen only from the summary's
// counts, so the same summary always gives the same report.
std::vector<std::string> build_sale_report(const Player& player, const Tablet& tablet,
                                           const std::string& location, double price,
                                           const SaleSummary& summary) {
    std::vector<std::string> lines;
    // An empty day_list leaves the weekday empty rather than indexing past the end of the list.
    const std::string weekday = tablet.day_list.empty() ? std::string() : tablet.day_list[0];
    lines.push_back("Sales report for " + weekday + ", the " + ordinal(player.day) +
                    " day of your business enterprise.");
    lines.push_back("Today's weather was " + tablet.daily_weather + ".");
    // A rained-out day reports just the heading and the weather; none of the summary's counts are
    // shown.
    if (summary.rained_out) return lines;

    // Mode 1 adds the hint lines below: the advertising, price and recipe questions.
    const bool easy = player.mode == 1;
    lines.push_back("Today, there were " + std::to_string(summary.all_customers) +
                    " potential customers at your selected location, " + location + ".");
    if (summary.weather_bonus > 0)
        lines.push_back("The pleasant weather brought in an additional " +
                        count_of(summary.weather_bonus, "customer", "customers") + ".");
    if (summary.loc_bonus > 0)
        lines.push_back("You chose an excellent location today. This brought in " +
                        count_of(summary.loc_bonus, "potential customer", "potential customers") + ".");
    // The hint is given only when advert_bonus is exactly 0; a negative value gets neither line.
    if (summary.advert_bonus > 0)
        lines.push_back("Your advertising brought in " +
                        count_of(summary.advert_bonus, "potential customer", "potential customers") + ".");
    else if (summary.advert_bonus == 0 && easy)
        lines.push_back("Advertising might help bring in more customers.");

    lines.push_back("You earned " + format_cash(summary.net) + " today.");
    lines.push_back("You sold " + std::to_string(summary.sold) + " glasses of lemonade today!");

    // A negative count gets no line, as the else branch tests for exactly 0.
    if (summary.lost_glasses > 0)
        lines.push_back("You had to dispose of " + count_of(summary.lost_glasses, "glass", "glasses") +
                        " of lemonade that went unsold.");
    else if (summary.lost_glasses == 0)
        lines.push_back("You didn't waste any product today.");

    if (summary.scoff > 0) {
        lines.push_back(count_of(summary.scoff, "customer", "customers") + " scoffed at your high prices.");
        if (easy) lines.push_back("Could your price be too high?");
    }

    if (summary.angry > 0) {
        lines.push_back(count_of(summary.angry, "person", "people") +
                        " did not like the taste of your lemonade. They discouraged " +
                        count_of(summary.angry, "other person", "other people") + " from even trying your product.");
        // Each discouraged customer is counted here as two glasses: theirs and
        // the one of the person they talked out of buying.
        lines.push_back("That was " + format_cash(summary.angry * price * 2) + " you lost in potential sales.");
        if (easy) lines.push_back("Could your recipe need perfecting?");
    }

    if (summary.bonus_customers > 0) {
        lines.push_back(count_of(summary.bonus_customers, "person", "people") +
                        " loved your product and bought an extra glass.");
        // Each extra glass earns one price, e.g. 3 bonus customers at 0.50 make 1.50.
        lines.push_back("You made " + format_cash(summary.bonus_customers * price) + " in repeat business!");
    }

    // The total comes from the summary as it is, not recomputed from the lines above.
    lines.push_back("You lost " + format_cash(summary.lost_value) + " in lost product and potential sales today.");
    return lines;
}
