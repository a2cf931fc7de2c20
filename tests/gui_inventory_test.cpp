// The inventory with its explanations, and the advertising posters.
#include "game_draws.h"
#include "gui_fakes.h"

using namespace game_draws;

namespace {

// The daily menu's narration on day one; a test that ends on this text has come back to the daily
// menu.
const std::string DAY_ONE = "This is the 1st day since you began your business. Today is Monday.";
// Heading narration of the inventory screen, shown again each time an explanation is left by Go
// back.
const std::string INVENTORY = "You have the following items in your inventory:";
const std::string NO_BOARDS = "You do not have any poster boards.";
// Base of the poster question; the asked text adds the allowed range, as in the test that puts up
// every board.
const std::string POSTER_PROMPT = "How many advertising posters do you wish to make and set up?";
// Entries of the advertising menu in order: index 0 shows the poster count and index 1 leads to
// making posters. The escape cases take c_str() of these, which stays valid because the vector
// lives for the whole program.
const std::vector<std::string> ADVERTS{"Check how many advertising posters I have out now",
                                       "Put out more advertising posters", "Go back"};

}  // namespace

// start_game puts a fresh window on the daily menu with known supplies, and stock_items builds the
// expected inventory list from the player's current counts, so it still matches after a test
// changes them.
class Inventory : public GuiTest {
protected:
    // Sam's first day, with 12 lemons, 2 bags of sugar, no cups and the given boards.
    void start_game(int boards = 4, int posters = 0) {
        make_frame();
        Player& p = frame->player;
        p.name = "Sam";
        p.lemons = 12;
        p.sugar = 2;
        p.cups = 0;
        p.boards = boards;
        p.posters = posters;
        // The tablet gets fixed contents from the shared tables, so the daily screen comes out the
        // same on every run.
        frame->tablet = Tablet(DAY_NAMES, "sunny", false, SALE_OPTIONS[0], {EVENTS[1]}, {});
        // The daily menu is opened only after the player is filled in, and its events are then
        // cleared so each test sees only what its own actions cause.
        frame->show_prime_menu();
        rec.events.clear();
    }
    std::vector<std::string> stock_items() const {
        const Player& p = frame->player;
        // Sugar is shown with three cups per bag, so 2 bags read "about 6 cups worth".
        return {"Lemons: " + std::to_string(p.lemons),
                "Bags of sugar: " + std::to_string(p.sugar) + " (about " + std::to_string(p.sugar * 3) +
                    " cups worth)",
                "Disposable cups: " + std::to_string(p.cups), "Blank poster board: " + std::to_string(p.boards),
                "Go back"};
    }
};

TEST_F(Inventory, ListsTheCountsAndExplainsEachSupply) {
    start_game(4);
    activate("Check your inventory");
    EXPECT_EQ(items(), (std::vector<std::string>{"Lemons: 12", "Bags of sugar: 2 (about 6 cups worth)",
                                                 "Disposable cups: 0", "Blank poster board: 4", "Go back"}));
    EXPECT_EQ(narration_text(), INVENTORY);

    const char* const explanations[] = {
        "Lemons are the prime ingredient in lemonade. Add too many lemons to the mix and it will taste too sour. "
        "Add too little and your lemonade will taste weak.",
        "Sugar adds the sweetness factor to lemonade. Too much sugar will over-power the taste of lemons, and "
        "adding too little sugar will make the lemonade taste sour.",
        "You need these to serve lemonade. Drinks are often served in cups.",
        "Blank posters are needed to make advertising signs. Advertising helps attract customers to your "
        "business.",
    };
    // Only the first four entries have explanations; index 4 is Go back.
    for (int idx = 0; idx < 4; ++idx) {
        SCOPED_TRACE(idx);
        frame->menu_list->SetSelection(idx);
        // The double click activates whatever entry SetSelection chose.
        double_click();
        EXPECT_EQ(narration_text(), explanations[idx]);
        EXPECT_EQ(items(), std::vector<std::string>{"Go back"});
        // "Go back" counts the stock afresh.
        frame->player.cups += 10;
        rec.events.clear();
        // Go back is the only entry on an explanation screen, so Return activates it.
        press(WXK_RETURN);
        EXPECT_EQ(rec.events.front(), "sfx confirm 0.60");
        EXPECT_EQ(narration_text(), INVENTORY);
        EXPECT_EQ(items(), stock_items());
    }
    // Cups went up by 10 on each of the four passes, 0 + 40 = 40, so the list shows the count read
    // at the last return.
    EXPECT_EQ(items().at(2), "Disposable cups: 40");
    activate("Go back");
    EXPECT_EQ(narration_text(), DAY_ONE);
}

// Each case starts a new game, walks its path from the daily menu, and presses Escape; Escape must
// make no confirm sound, and the list shown must begin with back_to, or equal the inventory when
// back_to is empty.
TEST_F(Inventory, EscapeOnEveryScreenTakesItsWayBack) {
    struct Case {
        const char* screen;
        int boards, posters;
        std::vector<const char*> path;  // entries chosen from the daily menu
        std::vector<std::string> back_to;
    };
    const std::vector<std::string> daily_first{"Use your tablet computer"};
    // The poster-count case has 2 posters out; the no-boards case has 0 boards, so its second
    // advertising entry ends on the no-boards screen.
    const Case cases[] = {
        {"inventory", 4, 0, {"Check your inventory"}, daily_first},
        {"explanation", 4, 0, {"Check your inventory", "Disposable cups: 0"}, {}},
        {"advertising menu", 4, 0, {"Manage advertisements"}, daily_first},
        {"poster count", 4, 2, {"Manage advertisements", ADVERTS[0].c_str()}, ADVERTS},
        {"no boards", 0, 0, {"Manage advertisements", ADVERTS[1].c_str()}, ADVERTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        start_game(c.boards, c.posters);
        for (const char* entry : c.path) activate(entry);
        // Escape needs a Go back entry to act on, so a screen without one stops the case here.
        ASSERT_EQ(items().back(), "Go back");
        rec.events.clear();
        press(WXK_ESCAPE);
        EXPECT_TRUE(rec.starting_with("sfx confirm").empty());
        const std::vector<std::string> shown = items();
        if (c.back_to.empty())  // the inventory, counted again
            EXPECT_EQ(shown, stock_items());
        else
            EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + c.back_to.size()), c.back_to);
        // The window is destroyed and the queued work run before the next case builds another one.
        frame->Destroy();
        run_queued();
    }
}

TEST_F(Inventory, AdvertisingMenuLeavesTheNarrationAsItWasAndSaysNothing) {
    start_game(4, 3);
    const std::string status = status_text();
    // The status bar still shows the old text, which proves the advertising menu did not refresh
    // it.
    frame->player.cash = 99.0;  // a status bar refreshed now would show it
    activate("Manage advertisements");
    EXPECT_EQ(items(), ADVERTS);
    EXPECT_EQ(narration_text(), DAY_ONE);
    EXPECT_EQ(status_text(), status);
    // Only the confirm and menu sounds are heard; there is no "say" event.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "sfx menu_appear 0.50"}));

    // Back from the poster count, the box still holds the count.
    activate(ADVERTS[0]);
    // The count text is kept so it can be checked after Go back.
    const std::string count = narration_text();
    rec.events.clear();
    activate("Go back");
    EXPECT_EQ(items(), ADVERTS);
    EXPECT_EQ(narration_text(), count);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "sfx menu_appear 0.50"}));
}

TEST_F(Inventory, PosterCountAndTheCustomersItMayBring) {
    struct Case {
        int posters;
        std::string text;
    };
    // The customer range runs from n to 3n, so 1 poster gives 1 to 3 and 7 gives 7 to 21; with 0
    // posters there is no second line.
    const Case cases[] = {
        {0, "You have placed 0 posters around the neighborhood."},
        {1, "You have placed 1 posters around the neighborhood.\n"
            "You think this will help you bring in anywhere from 1 to 3 additional customers."},
        {7, "You have placed 7 posters around the neighborhood.\n"
            "You think this will help you bring in anywhere from 7 to 21 additional customers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posters);
        start_game(4, c.posters);
        activate("Manage advertisements");
        activate(ADVERTS[0]);
        EXPECT_EQ(narration_text(), c.text);
        EXPECT_EQ(items(), std::vector<std::string>{"Go back"});
        frame->Destroy();
        run_queued();
    }
}

TEST_F(Inventory, WithoutBoardsNoPosterQuestionIsAsked) {
    start_game(0, 2);
    activate("Manage advertisements");
    rec.events.clear();
    activate(ADVERTS[1]);
    // The error sound comes before the spoken message, and no question is asked.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "sfx error 0.70", "say " + NO_BOARDS,
                                                    "sfx menu_appear 0.50"}));
    EXPECT_EQ(narration_text(), NO_BOARDS);
    EXPECT_EQ(items(), std::vector<std::string>{"Go back"});
    // The poster count stays at 2, because nothing was made.
    EXPECT_EQ(frame->player.posters, 2);
}

TEST_F(Inventory, PuttingUpEveryBoardEndsTheDay) {
    start_game(4, 1);
    activate("Manage advertisements");
    // The text dialog will answer "4", which uses up all four boards.
    dialogs->text_answers = {"4"};
    ScriptedRandomScope scope;
    roll_over(scope.source, 5);
    rec.events.clear();
    activate(ADVERTS[1]);
    const std::string enough = "You have enough poster boards to make 4 advertising posters.";
    // The range in the question, 1 to 4, comes from the four boards on hand.
    const std::string question = POSTER_PROMPT + " (enter a whole number from 1 to 4)";
    const std::string made =
        "You made 4 advertising posters and spent the day hanging them around town. The day comes to a close.";
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"sfx confirm 0.60", "say " + enough, "say " + question, "ask " + question,
                                        "say " + made, "notify " + made, "music start",
                                        "say The day comes to a close and a new day begins.",
                                        "sfx menu_appear 0.50"}));
    // Boards go 4 − 4 = 0 and posters go 1 + 4 = 5, and the day moves from 1 to 2.
    EXPECT_EQ(frame->player.boards, 0);
    EXPECT_EQ(frame->player.posters, 5);
    EXPECT_EQ(frame->player.day, 2);
    EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
}

TEST_F(Inventory, CancelAtThePosterQuestionChangesNothing) {
    start_game(4, 1);
    activate("Manage advertisements");
    // An empty answer stands for a cancelled dialog.
    dialogs->text_answers = {std::nullopt};
    activate(ADVERTS[1]);
    EXPECT_EQ(items(), ADVERTS);
    EXPECT_EQ(narration_text(), "You have enough poster boards to make 4 advertising posters.");
    // Boards, posters and day are all unchanged, and no notice appears, so nothing of the day was
    // spent.
    EXPECT_EQ((std::vector<int>{frame->player.boards, frame->player.posters, frame->player.day}),
              (std::vector<int>{4, 1, 1}));
    EXPECT_TRUE(rec.starting_with("notify").empty());
}

TEST_F(Inventory, GoalDecidedThatEveningGoesFromTheNoticeToTheGameOver) {
    start_game(4, 0);
    Player& p = frame->player;
    p.goal = Goal{100.0, 15};
    p.cash = 150.0;
    p.profits = {20.0, 90.0};
    activate("Manage advertisements");
    dialogs->text_answers = {"1"};
    ScriptedRandomScope scope;
    roll_over(scope.source, 1);
    rec.events.clear();
    activate(ADVERTS[1]);
    const std::string made =
        "You made 1 advertising posters and spent the day hanging them around town. The day comes to a close.";
    // The two events right after the day-end notice must be the music stopping and the win sound.
    const auto notice = std::find(rec.events.begin(), rec.events.end(), "notify " + made);
    ASSERT_NE(notice, rec.events.end());
    EXPECT_EQ(*(notice + 1), "music stop");
    EXPECT_EQ(*(notice + 2), "sfx win 0.80");
    // rfind from position 0 tests that the narration starts with the congratulation line.
    EXPECT_EQ(narration_text().rfind("Congratulations to you, Sam!\n", 0), 0u);
    EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
}
