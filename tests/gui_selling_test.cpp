// Selling lemonade: the supply check, the place menu, the recipe and price
// questions, and the day's result screen.
#include "game_draws.h"
#include "gui_fakes.h"

using namespace game_draws;

namespace {

const std::string DAY_ONE = "This is the 1st day since you began your business. Today is Monday.";
const std::string NO_SUPPLIES = "You do not have enough supplies to make lemonade.";
const std::string TIME_TO_SELL = "Ok Sam, it's time to sell some lemonade!";
const std::string LEMONS_PROMPT = "How many lemons will you use per gallon of lemonade?";
const std::string SUGAR_PROMPT = "How many cups of sugar will you use per gallon of lemonade?";
const std::string PRICE_PROMPT = "How much will you charge per glass? (enter an amount from 0.05 to 2.00)";

// Turns each newline into ". " and leaves every other character as is, so "A\n\nB" becomes "A. .
// B"; the tests compare spoken narration against this form of the on-screen text.
std::string spoken(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string(". ") : std::string(1, c);
    return out;
}

// The second value is the sugar in cups, not bags: the tests pass 6 for a player holding 2 bags
// and 3 for 1 bag.
std::string place_menu_text(int lemons, int sugar_cups, int cups) {
    return "You have " + std::to_string(lemons) + " lemons, " + std::to_string(sugar_cups) +
           " cups worth of sugar and " + std::to_string(cups) +
           " disposable cups.\nYou have unlimited water and ice thanks to the holding tank and built-in ice "
           "machine!\nWhere in town do you wish to do business today?";
}

// Returns the events from the first one equal to `first` through the end. If `first` never occurs,
// it records a test failure naming it and returns an empty list, so the comparison that follows
// also fails.
std::vector<std::string> from(const std::vector<std::string>& events, const std::string& first) {
    auto it = std::find(events.begin(), events.end(), first);
    EXPECT_NE(it, events.end()) << first;
    return {it, events.end()};
}

}  // namespace

// Starts every selling test from the prime menu of a fresh frame, with the event record emptied.
class Selling : public GuiTest {
protected:
    // A game on its first day, dry and sunny, with the day's event in the
    // town square: selling in the park brings no bonus customers.
    void start_game(int lemons = 12, int sugar = 2, int cups = 20, bool rain = false) {
        make_frame();
        frame->player.name = "Sam";
        frame->player.lemons = lemons;
        frame->player.sugar = sugar;
        frame->player.cups = cups;
        frame->tablet = Tablet(DAY_NAMES, rain ? "stormy" : "sunny", rain, SALE_OPTIONS[0], {EVENTS[1]}, {});
        frame->show_prime_menu();
        // Clearing here leaves only the events caused by the test's own actions in the record.
        rec.events.clear();
    }
    // Queues the dialog answers that are used in order. A std::nullopt text answer is how the
    // cases below cancel a question, and each yes/no answer is used by one confirmation.
    void answer(std::vector<std::optional<std::string>> texts, std::deque<bool> yes_no = {}) {
        dialogs->text_answers.assign(texts.begin(), texts.end());
        dialogs->yes_no_answers = std::move(yes_no);
    }
};

// Each case lacks one supply: no cups, no sugar, no lemons, or a negative cup count. Each one must
// be refused with the error sound and the notice, then return to the day-one prime menu without
// touching the player.
TEST_F(Selling, EachMissingSupplyIsRefusedBeforeThePlaceMenu) {
    struct Case {
        int lemons, sugar, cups;
    };
    for (const Case c : {Case{12, 2, 0}, Case{12, 0, 20}, Case{0, 2, 20}, Case{12, 2, -1}}) {
        SCOPED_TRACE(testing::Message() << c.lemons << " lemons, " << c.sugar << " bags, " << c.cups << " cups");
        start_game(c.lemons, c.sugar, c.cups);
        const Player before = frame->player;
        activate("Sell lemonade");
        EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "sfx error 0.70", "say " + NO_SUPPLIES,
                                                        "notify " + NO_SUPPLIES, "say " + DAY_ONE,
                                                        "sfx menu_appear 0.50"}));
        EXPECT_EQ(items().front(), "Use your tablet computer");
        EXPECT_EQ(frame->player, before);
        // The frame is destroyed and the queued work is run, so the next case's start_game builds
        // a new frame with nothing left pending.
        frame->Destroy();
        run_queued();
    }
}

// Escape on the place menu must be silent and must leave the four places shown, because the menu
// offers no way back.
TEST_F(Selling, PlaceMenuTellsTheStockAndHasNoWayBack) {
    start_game(12, 2, 20);
    activate("Sell lemonade");
    EXPECT_EQ(items(), PLACES);
    // 2 bags of sugar are narrated as 6 cups, as place_menu_text expects.
    EXPECT_EQ(narration_text(), place_menu_text(12, 6, 20));
    rec.events.clear();
    press(WXK_ESCAPE);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(items(), PLACES);
}

// With 12 lemons and 1 bag (3 cups) of sugar, the lemon question must allow 1 to 12 and the sugar
// question 1 to 3. Answering the top of each range must play no error sound. The std::nullopt
// cancels at the price, so no sale happens.
TEST_F(Selling, QuestionsTakeTheirRangesFromTheStock) {
    start_game(12, 1, 20);
    activate("Sell lemonade");
    answer({"12", "3", std::nullopt});
    rec.events.clear();
    activate("Near the mall");
    EXPECT_EQ(std::vector<std::string>(rec.events.begin(), rec.events.begin() + 2),
              (std::vector<std::string>{"sfx confirm 0.60", "say You chose to sell lemonade near the mall."}));
    EXPECT_EQ(rec.starting_with("ask"),
              (std::vector<std::string>{"ask " + LEMONS_PROMPT + " (enter a whole number from 1 to 12)",
                                        "ask " + SUGAR_PROMPT + " (enter a whole number from 1 to 3)",
                                        "ask " + PRICE_PROMPT}));
    EXPECT_TRUE(rec.starting_with("sfx error").empty());
}

// Cancelling any of the three questions, or answering no to the confirmation, must go back to the
// place menu. The earlier recipe and price must stay in place, and only the chosen place is
// stored.
TEST_F(Selling, CancelOrNoReturnsToThePlaceMenuHavingKeptOnlyThePlace) {
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> texts;
        std::deque<bool> yes_no;
        const char* place;
        const char* said;
    };
    const Case cases[] = {
        {"cancel at the lemons", {std::nullopt}, {}, "The park", "You chose to sell lemonade the park."},
        {"cancel at the sugar", {"4", std::nullopt}, {}, "The town square",
         "You chose to sell lemonade the town square."},
        {"cancel at the price", {"4", "2", std::nullopt}, {}, "The school", "You chose to sell lemonade the school."},
        {"no to the confirmation", {"4", "2", "0.50"}, {false}, "Near the mall",
         "You chose to sell lemonade near the mall."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_game(12, 2, 20);
        // These values differ from every case's answers, so any overwrite by a partly answered
        // sale would show up below.
        frame->_sell_lemons = 9;
        frame->_sell_sugar = 9;
        frame->_sell_price = 1.99;
        const Player player_before = frame->player;
        const Tablet tablet_before = frame->tablet;
        activate("Sell lemonade");
        answer(c.texts, c.yes_no);
        rec.events.clear();
        activate(c.place);
        // Index 1 is checked because the first event is the confirm sound that choosing a place
        // plays.
        EXPECT_EQ(rec.events.at(1), std::string("say ") + c.said);
        EXPECT_EQ(items(), PLACES);
        EXPECT_EQ(narration_text(), place_menu_text(12, 6, 20));
        EXPECT_EQ(frame->_sell_location, c.place);
        EXPECT_EQ(frame->_sell_lemons, 9);
        EXPECT_EQ(frame->_sell_sugar, 9);
        EXPECT_EQ(frame->_sell_price, 1.99);
        EXPECT_EQ(frame->player, player_before);
        EXPECT_EQ(frame->tablet, tablet_before);
        EXPECT_TRUE(rec.starting_with("music").empty());
        EXPECT_TRUE(rec.starting_with("notify").empty());
        // An empty queue shows that every queued answer was used before the flow went back,
        // including all three texts in the confirmation case.
        EXPECT_TRUE(dialogs->text_answers.empty());
        frame->Destroy();
        run_queued();
    }
}

// A dry sale must show only the report, or, with detailed narration on, the day's lines, a blank
// line, then the report. Both must match what the rules compute from the same scripted draws.
TEST_F(Selling, DryDayShowsTheReportAloneOrAfterTheDaysAccount) {
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "detailed narration on" : "detailed narration off");
        start_game(12, 2, 20);
        frame->verbose_sales = verbose;
        ScriptedRandomScope scope;
        // The same draws twice: once for the day the rules alone give, once for the screen.
        Player expected_player = frame->player;
        crowd(scope.source, 5);
        one_glass_turns(scope.source, 6, 0.5);
        // Runs the day on a copy of the player. The copy is what frame->player must equal after
        // the screen's own sale.
        auto [lines, summary] = simulate_sales_day(expected_player, frame->tablet, "The park", 4, 2, 0.5);
        const auto report = build_sale_report(expected_player, frame->tablet, "The park", 0.5, summary);
        ASSERT_EQ(lines.front(), TIME_TO_SELL);
        ASSERT_EQ(report.front(), "Sales report for Monday, the 1st day of your business enterprise.");
        crowd(scope.source, 5);
        one_glass_turns(scope.source, 6, 0.5);

        activate("Sell lemonade");
        answer({"4", "2", "0.5"}, {true});
        rec.events.clear();
        activate("The park");

        std::vector<std::string> shown;
        if (verbose) {
            shown = lines;
            shown.emplace_back();
        }
        shown.insert(shown.end(), report.begin(), report.end());
        const std::string text = Narration(shown).text();
        EXPECT_EQ(narration_text(), text);
        // Required order from the confirmation onward: the start of selling is spoken and
        // notified, music starts, the money sound plays, then the whole narration is spoken in its
        // spoken form.
        EXPECT_EQ(from(rec.events, "yes/no Are you sure you want to sell lemonade at $0.50 a glass?"),
                  (std::vector<std::string>{"yes/no Are you sure you want to sell lemonade at $0.50 a glass?",
                                            "say " + TIME_TO_SELL, "notify " + TIME_TO_SELL, "music start",
                                            "sfx money 0.60", "say " + spoken(text), "sfx menu_appear 0.50"}));
        EXPECT_EQ(frame->player, expected_player);
        // After a completed sale the recipe is remembered as answered, 4 lemons and 2 cups, unlike
        // after a cancel.
        EXPECT_EQ((std::vector<int>{frame->_sell_lemons, frame->_sell_sugar}), (std::vector<int>{4, 2}));

        EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
        rec.events.clear();
        // Escape on the result screen does nothing. Only Continue leaves it, back to the day-one
        // narration.
        press(WXK_ESCAPE);
        EXPECT_TRUE(rec.events.empty());
        activate("Continue");
        EXPECT_EQ(narration_text(), DAY_ONE);
        frame->Destroy();
        run_queued();
    }
}

// On a rainy day the rain notice and the short report replace the sales lines, and thunder plays
// instead of the money sound. With no draws queued, the player must come out unchanged.
TEST_F(Selling, RainyDayThundersAfterTheNoticeAndSellsNothing) {
    start_game(12, 2, 20, true);
    frame->verbose_sales = false;
    const Player before = frame->player;
    ScriptedRandomScope scope;  // a rained-out day draws nothing
    activate("Sell lemonade");
    answer({"4", "2", "0.5"}, {true});
    rec.events.clear();
    activate("The school");
    const std::string text =
        "Oh no! It is raining. You will not sell any lemonade today.\n\n"
        "Sales report for Monday, the 1st day of your business enterprise.\nToday's weather was stormy.";
    EXPECT_EQ(narration_text(), text);
    EXPECT_EQ(from(rec.events, "say " + TIME_TO_SELL),
              (std::vector<std::string>{"say " + TIME_TO_SELL, "notify " + TIME_TO_SELL, "music start",
                                        "sfx thunder 0.60", "say " + spoken(text), "sfx menu_appear 0.50"}));
    EXPECT_EQ(frame->player, before);
    EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
}

// A typed price of 0.057 is confirmed as $0.06, yet it is stored and charged as 0.057. Six glasses
// make 0.342, which is narrated as $0.34.
TEST_F(Selling, PriceIsConfirmedRoundedButSoldAsTyped) {
    start_game(12, 2, 20);
    ScriptedRandomScope scope;
    crowd(scope.source, 5);
    one_glass_turns(scope.source, 6, 0.057);
    activate("Sell lemonade");
    answer({"4", "2", "0.057"}, {true});
    activate("The park");
    EXPECT_EQ(rec.starting_with("yes/no"),
              std::vector<std::string>{"yes/no Are you sure you want to sell lemonade at $0.06 a glass?"});
    EXPECT_EQ(frame->_sell_price, 0.057);
    double takings = 0.0;
    // The sum is built by six additions rather than 6 * 0.057, because the two floating-point
    // results need not be equal and EXPECT_EQ compares exactly.
    for (int glass = 0; glass < 6; ++glass) takings += 0.057;
    EXPECT_EQ(frame->player.profits[0], takings);
    EXPECT_NE(narration_text().find("You earned $0.34 today."), std::string::npos);
}

// Draws for both sales are queued up front. The first sale leaves 12-4=8 lemons, 3 cups of sugar
// and 20-6=14 cups, so the second sale's sugar question is capped at 3. After the second sale, 12
// glasses at 0.5 give 6.0, and the day is still 1.
TEST_F(Selling, SecondSaleOfTheDayStartsFromTheStockTheFirstLeft) {
    start_game(12, 2, 20);
    ScriptedRandomScope scope;
    for (int sale = 0; sale < 2; ++sale) {
        crowd(scope.source, 5);
        one_glass_turns(scope.source, 6, 0.5);
    }
    activate("Sell lemonade");
    answer({"4", "2", "0.5"}, {true});
    activate("The park");
    activate("Continue");

    activate("Sell lemonade");
    EXPECT_EQ(narration_text(), place_menu_text(8, 3, 14));
    answer({"4", "2", "0.5"}, {true});
    rec.events.clear();
    activate("Near the mall");
    EXPECT_EQ(rec.starting_with("ask " + SUGAR_PROMPT),
              std::vector<std::string>{"ask " + SUGAR_PROMPT + " (enter a whole number from 1 to 3)"});
    EXPECT_EQ(rec.starting_with("sfx money"), std::vector<std::string>{"sfx money 0.60"});
    EXPECT_EQ((std::vector<int>{frame->player.lemons, frame->player.sugar, frame->player.cups}),
              (std::vector<int>{4, 0, 8}));
    EXPECT_EQ(frame->player.glasses_sold, (std::array<int, 2>{12, 0}));
    EXPECT_EQ(frame->player.profits[0], 6.0);
    EXPECT_EQ(frame->player.day, 1);
    EXPECT_NE(narration_text().find("at your selected location, Near the mall."), std::string::npos);
}
