// The end of the day and of the game: the next-day screen, the game-over
// screen, and the fresh start at the start menu.
#include "game_draws.h"
#include "gui_fakes.h"

using namespace game_draws;

namespace {

// This is the first narration line of an ordinary day change. When the goal is decided, it is left
// out together with the rest of the day's lines.
const std::string CLOSING = "The day comes to a close and a new day begins.";
// These are the start menu's entries, which a finished game returns to after "Continue".
const std::vector<std::string> START_ITEMS{"Start a new game", "Help", "View credits", "Options", "Quit"};

// Narration lines are joined with newlines but spoken with ". " in their place, so "A\nB" is
// expected to be said as "A. B".
std::string spoken(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string(". ") : std::string(1, c);
    return out;
}

}  // namespace

class EndOfDay : public GuiTest {
protected:
    // A game under way: Sam on the given day with a goal of $100.00 in 15 days.
    void start_game(int day = 1, std::optional<Goal> goal = Goal{100.0, 15}) {
        // A new window is built on each call, which lets a looping test start over once it has
        // destroyed the previous one.
        make_frame();
        frame->player.name = "Sam";
        frame->player.day = day;
        frame->player.goal = goal;
        frame->tablet = Tablet(DAY_NAMES, "sunny", false, SALE_OPTIONS[0], {EVENTS[1]}, {});
        // This puts up the game's menu with its "End the day" entry. The log is cleared
        // afterwards, so the expectations start at the activation.
        frame->show_prime_menu();
        rec.events.clear();
    }
    // Figures that decide the goal of $100.00 at the end of the day: the
    // takings of the day pass the target and the cash covers it, or not.
    void set_result(bool won) {
        // Cash is 150 or 50, and the two days of profits sum to 110 or 90. These are the totals
        // the game-over lines report, and the glasses sold always sum to 1.
        frame->player.cash = won ? 150.0 : 50.0;
        frame->player.profits = {won ? 20.0 : 0.0, 90.0};
        frame->player.glasses_sold = {1, 0};
    }
};

TEST_F(EndOfDay, NextDayNarratesTheCloseThenPosterDamageThenDeliveries) {
    start_game();
    Player& p = frame->player;
    p.posters = 4;
    // Stock below zero is cleared before anything arrives.
    p.lemons = -2;
    p.sugar = -1;
    p.cups = -4;
    p.boards = -3;
    // Only the orders due on day 2 arrive. The sugar order for day 3 stays pending.
    frame->tablet.orders = {{2, "lemons", 12, 2.75}, {2, "cups", 10, 1.5}, {3, "sugar", 5, 4.99}};
    ScriptedRandomScope scope;
    roll_over(scope.source, 4, "hot", 2, 3);  // 3 / 3 + 1 = 2 posters lost

    activate("End the day");
    const std::string text = CLOSING +
                             "\n2 of your advertisement posters were lost to weather damage."
                             "\nYour order of 12 lemons has arrived.\nYour order of 10 cups has arrived.";
    EXPECT_EQ(narration_text(), text);
    // The new music starts before the narration is heard.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "music start", "say " + spoken(text),
                                                    "sfx menu_appear 0.50"}));
    EXPECT_EQ((std::vector<int>{p.day, p.lemons, p.sugar, p.cups, p.boards, p.posters}),
              (std::vector<int>{2, 12, 0, 10, 0, 2}));
    EXPECT_EQ(frame->tablet.orders, (std::vector<PendingOrder>{{3, "sugar", 5, 4.99}}));
    EXPECT_EQ(frame->tablet.daily_weather, "hot");

    EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
    rec.events.clear();
    // Escape on the "Continue" screen does nothing, and nothing is logged.
    press(WXK_ESCAPE);
    EXPECT_TRUE(rec.events.empty());
    activate("Continue");
    // The new day's narration is shown only after "Continue", for day 2 with its weekday.
    EXPECT_EQ(narration_text(), "This is the 2nd day since you began your business. Today is Tuesday.");
}

TEST_F(EndOfDay, WithoutAGoalTheGameNeverEnds) {
    // With no goal, even day 500 with a million in cash and profits does not end the game. The day
    // simply rolls over to 501.
    start_game(500, std::nullopt);
    frame->player.cash = 1e6;
    frame->player.profits = {1e6, 1e6};
    ScriptedRandomScope scope;
    roll_over(scope.source, 0);
    activate("End the day");
    EXPECT_EQ(narration_text(), CLOSING);
    EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
    EXPECT_TRUE(rec.starting_with("sfx win").empty());
    EXPECT_EQ(frame->player.day, 501);
}

TEST_F(EndOfDay, GameOverLinesByResultAndDifficulty) {
    struct Case {
        const char* what;
        bool won;
        int mode;
        int day;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> stats{"Here's what you did this game:", "You had $150.00 on hand.",
                                         "You made $110.00 selling lemonade.", "You sold 1 glasses of lemonade."};
    // Each expected text is built as the result's opening lines, then the shared statistics, then
    // any closing line.
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), stats.begin(), stats.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Day 7 ends and the day becomes 8, which the third line reports as the days taken.
    const std::vector<std::string> won_head{"Congratulations to you, Sam!",
                                            "You met your goal of earning $100.00 in 15 days!",
                                            "It took you 8 days to achieve your goal."};
    const std::string try_again = "Try again on a higher difficulty level for a greater challenge.";
    // The try-again line follows a win on modes 1 and 2 but not on mode 3. The loss ends day 14,
    // when the 15-day goal runs out.
    const Case cases[] = {
        {"won on Easy", true, 1, 7, with(won_head, {try_again})},
        {"won on Challenging", true, 2, 7, with(won_head, {try_again})},
        {"won on Difficult", true, 3, 7, with(won_head, {})},
        {"lost on Easy", false, 1, 14,
         {"Tough luck, Sam!", "You failed to meet your goal of earning $100.00 in 15 days.",
          "Here's what you did this game:", "You had $50.00 on hand.", "You made $90.00 selling lemonade.",
          "You sold 1 glasses of lemonade."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_game(c.day);
        frame->player.mode = c.mode;
        set_result(c.won);
        // The game is saved first, so the check that no saved game remains shows that finishing
        // the game removed it.
        save_game(frame->player, frame->tablet);
        ScriptedRandomScope scope;
        roll_over(scope.source, 0);

        activate("End the day");
        const std::string text = Narration(c.lines).text();
        EXPECT_EQ(narration_text(), text);
        // At the end of the game the music stops, and the win or lose sound plays before the
        // result is spoken.
        EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "music stop",
                                                        c.won ? "sfx win 0.80" : "sfx lose 0.80",
                                                        "say " + spoken(text), "sfx menu_appear 0.50"}));
        EXPECT_FALSE(has_saved_game());
        EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
        // The finished game stays the current one until "Continue".
        EXPECT_EQ(status_text(), "Sam  |  Day " + std::to_string(c.day + 1) + "  |  Cash: " +
                                     (c.won ? "$150.00" : "$50.00") + "  |  Goal: $100.00 in 15 days");
        rec.events.clear();
        press(WXK_ESCAPE);
        EXPECT_TRUE(rec.events.empty());
        // The window is destroyed and the queue is run before the next case, so start_game builds
        // a fresh window over a clean event loop.
        frame->Destroy();
        run_queued();
    }
}

TEST_F(EndOfDay, DecidedGoalReplacesTheDaysLinesButTheDayStillRollsOver) {
    start_game(7);
    set_result(true);
    frame->player.posters = 4;
    frame->tablet.orders = {{8, "lemons", 12, 2.75}};
    ScriptedRandomScope scope;
    // The goal is decided on day 7, yet the day's effects still apply. Four posters drop to 3, the
    // day-8 lemons arrive and the order list empties. Only the narration of those effects is
    // replaced.
    roll_over(scope.source, 4, "sunny", 1, 1);

    activate("End the day");
    EXPECT_EQ(narration_text().rfind("Congratulations to you, Sam!\n", 0), 0u);
    for (const char* hidden : {"close", "weather damage", "has arrived"})
        EXPECT_EQ(narration_text().find(hidden), std::string::npos) << hidden;
    EXPECT_EQ(frame->player.posters, 3);
    EXPECT_EQ(frame->player.lemons, 12);
    EXPECT_TRUE(frame->tablet.orders.empty());
    // No new music starts when the game ends.
    EXPECT_TRUE(rec.starting_with("music start").empty());
}

TEST_F(EndOfDay, ContinueAfterTheGameStartsAfreshWithTheSettingsFile) {
    Player file;
    file.music_volume = 0.2;
    file.speech_enabled = false;
    file.speech_rate = 220;
    file.speech_volume = 0.6;
    file.speech_voice = 1;
    // These settings are written to the settings file. The running game's values set below differ
    // from them, so the test can show which ones win after "Continue".
    save_settings(file);
    start_game(14);
    frame->player.speech_rate = 300;
    frame->player.music_volume = 0.9;
    frame->player.posters = 1;
    set_result(false);
    save_game(frame->player, frame->tablet);
    ScriptedRandomScope scope;
    roll_over(scope.source, 1);
    activate("End the day");
    ASSERT_EQ(items(), std::vector<std::string>{"Continue"});

    // The fresh game's weather and its single event are scripted here, before "Continue" draws
    // them.
    new_tablet(scope.source, "cloudy", 5);
    rec.events.clear();
    activate("Continue");
    Player expected;
    expected.music_volume = 0.2;
    expected.speech_enabled = false;
    expected.speech_rate = 220;
    expected.speech_volume = 0.6;
    expected.speech_voice = 1;
    // The whole player becomes a default one except for the five settings read from the file, so
    // the running game's rate and music volume are dropped.
    EXPECT_EQ(frame->player, expected);
    EXPECT_EQ(frame->player.name, "Vantrill");  // the name the next new game offers
    const Tablet& t = frame->tablet;
    EXPECT_EQ(t.day_list, DAY_NAMES);
    EXPECT_EQ(t.daily_weather, "cloudy");
    // The fresh tablet starts with no sale and no pending orders.
    EXPECT_FALSE(t.sale.has_value());
    EXPECT_EQ(t.event_list, std::vector<LocalEvent>{EVENTS[5]});
    EXPECT_TRUE(t.orders.empty());
    // Speech is off now, as the settings file says: the start menu is not spoken.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "music start", "sfx menu_appear 0.50"}));
    EXPECT_EQ(items(), START_ITEMS);
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");
}

TEST_F(EndOfDay, UnreadableSettingsFileKeepsTheSettingsInEffect) {
    // Text that cannot be read as settings is written where the settings are loaded from.
    write_file(data_folder() / "dsave", "not a settings file");
    start_game(14);
    Player& p = frame->player;
    p.music_volume = 0.3;
    p.speech_rate = 250;
    p.speech_volume = 0.4;
    p.speech_voice = 1;
    set_result(false);
    ScriptedRandomScope scope;
    roll_over(scope.source, 0);
    new_tablet(scope.source);
    activate("End the day");
    activate("Continue");
    Player expected;
    expected.music_volume = 0.3;
    expected.speech_rate = 250;
    expected.speech_volume = 0.4;
    expected.speech_voice = 1;
    // The settings in effect before "Continue" are kept, and everything else returns to its
    // defaults.
    EXPECT_EQ(frame->player, expected);
    EXPECT_EQ(items(), START_ITEMS);
}

TEST_F(EndOfDay, SavedGameThatCannotBeRemovedIsReportedAfterTheResult) {
    // A folder where the saved game belongs cannot be removed as a file.
    std::filesystem::create_directories(data_folder() / "psave" / "inside");
    start_game(7);
    set_result(true);
    ScriptedRandomScope scope;
    roll_over(scope.source, 0);
    activate("End the day");
    const std::string notice = "Your finished game could not be removed from the saved games.";
    // The notice comes only after the result screen has appeared: the error sound, then the spoken
    // notice, then the dialog.
    const std::vector<std::string> tail(rec.events.end() - 4, rec.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"sfx menu_appear 0.50", "sfx error 0.70", "say " + notice,
                                              "notify " + notice}));
    EXPECT_EQ(narration_text().rfind("Congratulations to you, Sam!\n", 0), 0u);
    EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
    // The finished game stays current, with its player's name, until "Continue".
    EXPECT_EQ(frame->player.name, "Sam");

    new_tablet(scope.source);
    activate("Continue");
    EXPECT_EQ(items(), START_ITEMS);
}

TEST_F(EndOfDay, NothingIsSaidOfRemovingASavedGameThatCouldNeverBeMade) {
    struct Case {
        const char* what;
        std::function<void()> block;  // keeps the data folder from being made
    };
    // Each case leaves a non-folder entry where the data folder belongs: a plain file, or a link
    // whose target does not exist.
    const Case cases[] = {
        {"a file where the data folder belongs", [&] { write_file(program_folder / "data", "not a folder"); }},
        {"a data folder linked to nowhere",
         [&] { std::filesystem::create_directory_symlink(program_folder / "gone", program_folder / "data"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_game(7);
        // start_game may already have made the data folder, so it is removed before the blocking
        // entry is put in its place.
        std::filesystem::remove_all(data_folder());
        c.block();
        set_result(true);
        ScriptedRandomScope scope;
        roll_over(scope.source, 0);
        activate("End the day");
        // Nothing could have been saved, so failing to remove it is neither sounded nor reported.
        EXPECT_TRUE(rec.starting_with("notify").empty());
        EXPECT_TRUE(rec.starting_with("sfx error").empty());
        EXPECT_EQ(rec.events.back(), "sfx menu_appear 0.50");
        EXPECT_EQ(narration_text().rfind("Congratulations to you, Sam!\n", 0), 0u);
        EXPECT_EQ(items(), std::vector<std::string>{"Continue"});

        new_tablet(scope.source);
        activate("Continue");
        EXPECT_EQ(items(), START_ITEMS);
        frame->Destroy();
        run_queued();
        // The pointer is cleared once the window is gone. std::filesystem::remove then deletes the
        // file or the link itself, not a link's target, so the next case starts clean.
        frame = nullptr;
        std::filesystem::remove(program_folder / "data");
    }
}
