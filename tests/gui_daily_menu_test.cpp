// The daily menu and the tablet: the day line, the four screens that go back
// to the tablet, the bank statement, saving (and a save that fails) and
// quitting from a game.
#include "gui_fakes.h"

#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// The tests compare the whole list, so order and spelling must match the menu exactly.
const std::vector<std::string> DAILY_ENTRIES{"Use your tablet computer", "Check your inventory",
                                             "Manage advertisements",    "Sell lemonade",
                                             "End the day",              "Options",
                                             "Help",                     "Quit the game"};
const std::vector<std::string> TABLET_ENTRIES{"Weather",      "Shopping",           "Banking",
                                              "Local events", "Save your progress", "Shut down the tablet"};
// The player's name appears here, so it changes with start_game's "Ann".
const char* const TABLET_TEXT = "You activate your tablet computer, Ann.";
const char* const QUIT_QUESTION =
    "Quit and return to the desktop? (your progress will not be saved unless you saved it already)";

// Reads the file unchanged, byte for byte, so a failed save can be proven to have left the earlier
// file exactly as it was.
std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string day_line(const std::string& nth, const std::string& weekday) {
    return "This is the " + nth + " day since you began your business. Today is " + weekday + ".";
}

// A save that fails at its last step, as a full disk would: the temporary
// file of the named saved file is refused.
std::string refused_file;
// The hook receives each temporary path before it is renamed. Any name that starts with
// refused_file + ".tmp" throws, so with "psave" the game's temporary file fails and the settings'
// passes.
void refuse_rename(const std::string& temp_path) {
    const std::string name = std::filesystem::path(temp_path).filename().string();
    if (name.rfind(refused_file + ".tmp", 0) == 0) throw std::runtime_error("no space left on the device");
}

}  // namespace

class DailyMenu : public GuiTest {
protected:
    // A game on its first day, Easy, with the first goal, shown on the daily menu.
    void start_game() {
        make_frame();
        Player p;
        p.name = "Ann";
        // Easy, which gives the $25.00 starting cash the status line shows.
        p.apply_difficulty(1);
        p.goal = Goal{200.0, 30};
        frame->player = p;
        // The weekday list starts on Thursday, so day 1 reads "Thursday". The tablet also brings
        // the weather "stormy" and EVENTS[2] as the local event.
        frame->tablet = Tablet({"Thursday", "Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday"},
                               "stormy", true, SALE_OPTIONS[3], {EVENTS[2]}, {});
        frame->show_prime_menu();
    }
    void open_tablet() {
        frame->show_tablet_menu();
        ASSERT_EQ(items(), TABLET_ENTRIES);
    }
    // Splits the Banking narration at newlines, so the cases can compare whole lines.
    std::vector<std::string> bank_lines() {
        open_tablet();
        activate("Banking");
        std::vector<std::string> lines;
        std::istringstream in(narration_text());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::filesystem::path psave() const { return data_folder() / "psave"; }
    std::filesystem::path dsave() const { return data_folder() / "dsave"; }

    // The hook is cleared even when a test fails mid-way, so a refused rename cannot reach a later
    // test.
    void TearDown() override {
        set_before_rename_hook(nullptr);
        GuiTest::TearDown();
    }
};

TEST_F(DailyMenu, ShowsTheEightEntriesAndTheDayLine) {
    start_game();
    EXPECT_EQ(items(), DAILY_ENTRIES);
    EXPECT_EQ(narration_text(), day_line("1st", "Thursday"));
    EXPECT_EQ(status_text(), "Ann  |  Day 1  |  Cash: $25.00  |  Goal: $200.00 in 30 days");
}

// Numbers 11 to 13 and 111 take "th" whatever their last digit, while 101 takes "st". Only
// player.day changes, so the weekday stays Thursday.
TEST_F(DailyMenu, DayNumbersAreOrdinalsInTheDayLineAndTheBank) {
    start_game();
    const std::pair<int, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                 {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                 {22, "22nd"}, {101, "101st"}, {111, "111th"}};
    for (const auto& [day, nth] : cases) {
        SCOPED_TRACE(day);
        frame->player.day = day;
        frame->show_prime_menu();
        EXPECT_EQ(narration_text(), day_line(nth, "Thursday"));
        EXPECT_EQ(bank_lines().back(), std::string("This is the ") + nth +
                                           " day of your enterprise and you are attempting to earn $200.00 in 30 days.");
    }
}

// Without a goal there is no fourth line. As the second case shows, advance_day moves today's 12
// glasses and $3.00 into the overall figures and resets today's to 0.
TEST_F(DailyMenu, TheBankStatement) {
    struct Case {
        const char* what;
        std::function<void(Player&, Tablet&)> play;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"before any sale, no goal yet",
         [](Player& p, Tablet&) { p.goal.reset(); },
         {"You currently have $25.00 cash to spend.", "You have sold 0 glasses today and 0 overall.",
          "You earned $0.00 today and $0.00 overall."}},
        {"the day after 12 glasses",
         [](Player& p, Tablet& t) {
             p.glasses_sold[0] = 12;
             p.profits[0] = 3.0;
             p.cash += 3.0;
             t.advance_day(p);
         },
         {"You currently have $28.00 cash to spend.", "You have sold 0 glasses today and 12 overall.",
          "You earned $0.00 today and $3.00 overall.",
          "This is the 2nd day of your enterprise and you are attempting to earn $200.00 in 30 days."}},
        {"one glass today",
         [](Player& p, Tablet&) {
             // As the expected lines show, the first element is today's figure and the second the
             // overall one.
             p.glasses_sold = {1, 12};
             p.profits = {0.25, 3.0};
             p.cash = 1234.5;
         },
         {"You currently have $1234.50 cash to spend.", "You have sold 1 glasses today and 12 overall.",
          "You earned $0.25 today and $3.00 overall.",
          "This is the 1st day of your enterprise and you are attempting to earn $200.00 in 30 days."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_game();
        c.play(frame->player, frame->tablet);
        EXPECT_EQ(bank_lines(), c.lines);
        frame->Destroy();
        run_queued();
    }
}

// Escape on these two menus makes no sound and changes neither the entries nor the text.
TEST_F(DailyMenu, EscapeDoesNothingOnTheDailyAndTabletMenus) {
    start_game();
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "daily");
        if (tablet) open_tablet();
        const auto before = std::make_pair(items(), narration_text());
        rec.events.clear();
        press(WXK_ESCAPE);
        EXPECT_TRUE(rec.events.empty());
        EXPECT_EQ(std::make_pair(items(), narration_text()), before);
    }
}

// Each screen leaves a single "Go back" entry. Escape brings back the tablet with its narration
// and the menu sound, just as choosing "Go back" would.
TEST_F(DailyMenu, TabletScreensGoBackToTheTabletWithEscape) {
    start_game();
    const std::pair<const char*, std::string> cases[] = {
        {"Weather", "Today's weather will be stormy."},
        {"Local events", EVENTS[2].place + " - " + EVENTS[2].description},
        {"Banking", "You currently have $25.00 cash to spend.\nYou have sold 0 glasses today and 0 overall.\n"
                    "You earned $0.00 today and $0.00 overall.\nThis is the 1st day of your enterprise and you are "
                    "attempting to earn $200.00 in 30 days."},
        {"Save your progress", "Game saved."},
    };
    for (const auto& [entry, text] : cases) {
        SCOPED_TRACE(entry);
        open_tablet();
        EXPECT_EQ(narration_text(), TABLET_TEXT);
        activate(entry);
        EXPECT_EQ(narration_text(), text);
        EXPECT_EQ(items(), std::vector<std::string>{"Go back"});
        rec.events.clear();
        press(WXK_ESCAPE);
        EXPECT_EQ(rec.events, (std::vector<std::string>{std::string("say ") + TABLET_TEXT, "sfx menu_appear 0.50"}));
        EXPECT_EQ(items(), TABLET_ENTRIES);
    }
    activate("Shut down the tablet");
    EXPECT_EQ(narration_text(), day_line("1st", "Thursday"));
    EXPECT_EQ(items(), DAILY_ENTRIES);
}

TEST_F(DailyMenu, OptionsAndHelpComeBackToTheDailyMenu) {
    start_game();
    activate("Options");
    press(WXK_ESCAPE);
    EXPECT_EQ(narration_text(), day_line("1st", "Thursday"));
    rec.events.clear();
    activate("Help");
    // No help file is found while the tests run, so Help shows a notice and the daily menu stays
    // as it was.
    EXPECT_EQ(rec.starting_with("notify"), std::vector<std::string>{"notify The help file could not be found."});
    EXPECT_EQ(narration_text(), day_line("1st", "Thursday"));
    EXPECT_EQ(items(), DAILY_ENTRIES);
}

// Each save writes both the game and the settings, and changes nothing in memory. The second round
// proves the second save replaces the first.
TEST_F(DailyMenu, SavingTwiceWritesBothFilesEachTime) {
    start_game();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Play goes on between the saves.
        frame->player.cash += 10.0;
        frame->player.speech_rate = 200 + round;
        const Player player = frame->player;
        const Tablet tablet = frame->tablet;
        open_tablet();
        rec.events.clear();
        activate("Save your progress");
        EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "sfx save 0.80", "say Game saved.",
                                                        "sfx menu_appear 0.50"}));
        EXPECT_EQ(narration_text(), "Game saved.");
        EXPECT_EQ(frame->player, player);
        EXPECT_EQ(frame->tablet, tablet);
        EXPECT_EQ(load_game(), std::make_pair(player, tablet));
        Player settings;
        load_settings(settings);
        EXPECT_EQ(settings.speech_rate, 200 + round);
        activate("Go back");
        EXPECT_EQ(items(), TABLET_ENTRIES);
    }
}

// A game that cannot be written means no save at all. A failure with only the settings still
// writes the game, and the notice says which happened.
TEST_F(DailyMenu, AFailedSaveSaysSoAndLeavesTheOldFilesAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& data)> break_it;
        const char* notice;
        bool game_written;
    };
    const Case cases[] = {
        {"the game cannot be written",
         [](const auto&) {
             refused_file = "psave";
             set_before_rename_hook(refuse_rename);
         },
         "Sorry, your game could not be saved.", false},
        {"psave is a folder",
         [](const auto& data) {
             std::filesystem::remove(data / "psave");
             std::filesystem::create_directories(data / "psave" / "inside");
         },
         "Sorry, your game could not be saved.", false},
        {"no data folder can be made",
         [](const auto& data) {
             std::filesystem::remove_all(data);
             // A plain file takes the data folder's path, so the folder cannot be created.
             std::ofstream(data) << "a file where the folder should be";
         },
         "Sorry, your game could not be saved.", false},
        {"the settings cannot be written",
         [](const auto&) {
             refused_file = "dsave";
             set_before_rename_hook(refuse_rename);
         },
         "Your game was saved, but your settings could not be saved.", true},
        {"dsave is a folder",
         [](const auto& data) {
             std::filesystem::remove(data / "dsave");
             std::filesystem::create_directories(data / "dsave" / "inside");
         },
         "Your game was saved, but your settings could not be saved.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_game();
        // An earlier save of this game, three days ago.
        frame->player.day = 4;
        frame->player.speech_rate = 150;
        save_game(frame->player, frame->tablet);
        save_settings(frame->player);
        const std::string old_game = read_bytes(psave());
        const std::string old_settings = read_bytes(dsave());
        frame->player.day = 7;
        frame->player.speech_rate = 300;
        const Player player = frame->player;
        const Tablet tablet = frame->tablet;

        c.break_it(data_folder());
        open_tablet();
        rec.events.clear();
        activate("Save your progress");
        // The hook is cleared right away, so later saves in this test, such as the next case's
        // earlier save, are not refused.
        set_before_rename_hook(nullptr);
        EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "sfx error 0.70",
                                                        std::string("say ") + c.notice,
                                                        std::string("notify ") + c.notice,
                                                        std::string("say ") + TABLET_TEXT, "sfx menu_appear 0.50"}));
        EXPECT_EQ(items(), TABLET_ENTRIES);
        EXPECT_EQ(frame->player, player);
        EXPECT_EQ(frame->tablet, tablet);
        // The game only when it could be written; the settings never.
        std::error_code ec;
        if (c.game_written) {
            EXPECT_EQ(load_game().first.day, 7);
        } else if (std::filesystem::is_regular_file(psave(), ec)) {
            EXPECT_EQ(read_bytes(psave()), old_game);
        }
        if (std::filesystem::is_regular_file(dsave(), ec)) {
            EXPECT_EQ(read_bytes(dsave()), old_settings);
        }
        // No temporary file is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(data_folder(), ec))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

        frame->Destroy();
        run_queued();
        // The folder is removed so that the next case starts without the previous case's files,
        // folders or stray file.
        std::filesystem::remove_all(data_folder());
    }
}

// Answering no brings the day line back even over other narration. The frame survives the queued
// work, and no game is saved.
TEST_F(DailyMenu, QuitAnsweredNoShowsTheDailyMenuAgain) {
    start_game();
    frame->narrate("Something else.");
    dialogs->yes_no_answers = {false};
    rec.events.clear();
    activate("Quit the game");
    EXPECT_EQ(rec.starting_with("yes/no"), std::vector<std::string>{std::string("yes/no ") + QUIT_QUESTION});
    EXPECT_EQ(narration_text(), day_line("1st", "Thursday"));
    EXPECT_EQ(items(), DAILY_ENTRIES);
    run_queued();
    EXPECT_TRUE(frame_ref);
    EXPECT_FALSE(std::filesystem::exists(psave()));
}

// Quitting stops music and speech last and closes the frame. The game file keeps the earlier
// save's bytes, while the settings hold the rate in effect at quitting, 310.
TEST_F(DailyMenu, QuitAnsweredYesEndsWithoutSavingAndTheEarlierSaveCanBeContinued) {
    start_game();
    open_tablet();
    activate("Save your progress");
    const Player saved = frame->player;
    const std::string saved_bytes = read_bytes(psave());
    activate("Go back");
    activate("Shut down the tablet");

    // Play goes on, then the player quits without saving again.
    frame->player.cash = 99.0;
    frame->player.day = 3;
    frame->player.speech_rate = 310;
    dialogs->yes_no_answers = {true};
    rec.events.clear();
    activate("Quit the game");
    EXPECT_EQ(std::vector<std::string>(rec.events.end() - 2, rec.events.end()),
              (std::vector<std::string>{"music stop", "speech stop"}));
    run_queued();
    EXPECT_FALSE(frame_ref);
    EXPECT_EQ(read_bytes(psave()), saved_bytes);
    Player settings;
    load_settings(settings);
    EXPECT_EQ(settings.speech_rate, 310);

    // The next start offers the saved game and continues it.
    make_frame();
    activate("Continue your saved game");
    EXPECT_EQ(frame->player, saved);
    EXPECT_EQ(narration_text(), "Welcome back, Ann!");
    EXPECT_EQ(status_text(), "Ann  |  Day 1  |  Cash: $25.00  |  Goal: $200.00 in 30 days");
}
