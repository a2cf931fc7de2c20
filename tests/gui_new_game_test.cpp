// Setting up a new game (name, difficulty, goal) and continuing a saved one:
// what the new player is made of, the goal menus, the custom goal and its
// cancels, the sounds, and the loads that fail or succeed.
#include "gui_fakes.h"

#include <iterator>
#include <tuple>

namespace {

// The exact prompt the name dialog is expected to carry; the recorder logs every dialog as "ask "
// followed by this text.
const char* const NAME_QUESTION = "What is your name?";
// The first prompt of a custom goal. The test of custom goals expects it as the first "ask" event
// even when rejected answers cause the questions to be asked again.
const char* const AMOUNT_QUESTION =
    "How much cash are you trying to earn? Minimum is $100.00 (enter an amount from 100.00 to 1000000.00)";
const char* const DAYS_QUESTION = "In how many days? Minimum is 15 (enter a whole number from 15 to 3650)";
// The only notice a failed Continue should give. The last test also searches for it to show that a
// good load gives no such notice.
const char* const LOAD_FAILED = "Sorry, your saved game could not be loaded.";
// The narration expected after "Continue" on a new game's first day, which reads Monday because a
// fresh tablet's day list starts with Monday.
const char* const DAY_ONE = "This is the 1st day since you began your business. Today is Monday.";

// The start menu when a saved game file exists. START_WITHOUT_SAVE below is the same list without
// the Continue entry, as shown when psave is missing or is a folder.
const std::vector<std::string> START_WITH_SAVE{"Start a new game", "Continue your saved game", "Help",
                                               "View credits", "Options", "Quit"};
const std::vector<std::string> START_WITHOUT_SAVE{"Start a new game", "Help", "View credits", "Options", "Quit"};

// Expected narration for the difficulty menu. Rendering the INTRO lines plus the difficulty prompt
// through Narration joins them the same way the frame does, so the texts compare exactly.
std::string intro() {
    std::vector<std::string> lines = INTRO;
    lines.push_back("Select the difficulty level.");
    return Narration(lines).text();
}

// Expected narration of the start menu: GAME_NAME, a blank line, then the key instructions.
std::string welcome() {
    return GAME_NAME +
           "\n\nWelcome! Use the up and down arrow keys to browse the menu below, and press Enter to choose an option.";
}

// The gift screen's narration. The cash is passed already formatted, such as "$25.00". The newline
// separates the gift sentence from the "Good luck" line, which is all that remains when there is
// no cash.
std::string gift(const std::string& cash, const std::string& name) {
    return "What luck! Your parents have given you " + cash +
           " to help you get started. You will need this to get supplies.\nGood luck, " + name + "!";
}

// Reads the whole file in binary mode so that before-and-after comparisons are exact to the byte.
std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The five settings, to compare them in one go.
std::tuple<double, bool, int, double, int> settings_of(const Player& p) {
    // The order must match Case::settings and the std::tie in the test of fresh players: music
    // volume, speech on, rate, speech volume, voice.
    return {p.music_volume, p.speech_enabled, p.speech_rate, p.speech_volume, p.speech_voice};
}

// One row per difficulty: its menu label, its goal menu in order, the stock and cash a new player
// receives, and that cash as the status bar shows it.
struct Difficulty {
    const char* label;
    std::vector<std::string> goals;
    std::array<int, 4> stock;  // lemons, bags of sugar, cups, poster boards
    double cash;
    const char* cash_text;
};

// The index of each row plus one is the expected player.mode, so Easy is 1, Challenging 2 and
// Difficult 3. The fourth goal entry is the custom goal, which the preset tests never pick.
const std::vector<Difficulty> DIFFICULTY_CASES{
    {"Easy",
     {"Earn $200.00 in 30 days.", "Earn $400.00 in 60 days.", "Earn $600.00 in 90 days.", "Set a custom goal."},
     {12, 5, 20, 2},
     25.0,
     "$25.00"},
    {"Challenging",
     {"Earn $250.00 in 30 days.", "Earn $450.00 in 60 days.", "Earn $650.00 in 90 days.", "Set a custom goal."},
     {6, 1, 10, 1},
     15.0,
     "$15.00"},
    {"Difficult",
     {"Earn $400.00 in 30 days.", "Earn $600.00 in 60 days.", "Earn $800.00 in 90 days.", "Set a custom goal."},
     {0, 0, 0, 0},
     15.0,
     "$15.00"},
};

}  // namespace

// Helpers that drive a new game from the start menu, for tests that reuse one frame across cases.
class NewGame : public GuiTest {
protected:
    // From the start menu through the name question to the difficulty menu.
    void start(std::optional<std::string> name = "Ann") {
        // A frame is built only when none exists. This lets a loop reuse one frame across cases,
        // returning to the start menu with show_welcome.
        if (!frame) make_frame();
        // The name dialog takes its answer from this queue, so the answer must be queued before
        // the entry is activated. std::nullopt stands for pressing Cancel.
        dialogs->text_answers.push_back(std::move(name));
        activate("Start a new game");
    }
    // On to the goal menu of a difficulty.
    void pick_difficulty(const std::string& label, std::optional<std::string> name = "Ann") {
        // The name is answered first; the difficulty menu is on screen when the label is
        // activated.
        start(std::move(name));
        activate(label);
    }
    // Same order as Difficulty::stock, so a whole row compares in one check.
    std::array<int, 4> stock() const {
        const Player& p = frame->player;
        return {p.lemons, p.sugar, p.cups, p.boards};
    }
};

TEST_F(NewGame, TheNameIsTrimmedAndFallsBackToVantrill) {
    struct Case {
        std::optional<std::string> answer;
        const char* name;
    };
    // Leading and trailing blanks are trimmed, including U+00A0 and U+3000. Cancel, blanks only or
    // control characters only give "Vantrill". An inner NUL becomes a blank, so "Ann\0Lee" gives
    // "Ann Lee".
    const Case cases[] = {
        {"Ann", "Ann"},
        {"  Ann \t", "Ann"},
        {"Mary Jane", "Mary Jane"},
        {"\u00a0Zoë\u3000", "Zoë"},
        {"   ", "Vantrill"},
        {"", "Vantrill"},
        {std::nullopt, "Vantrill"},
        // Control characters count as blanks, so a name made only of them
        // is no name a screen reader could read.
        {std::string("\0\x01\x1b\x7f", 4), "Vantrill"},
        {"\u0085\u009f\t", "Vantrill"},
        {std::string("Ann\0Lee", 7), "Ann Lee"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes the control characters, so a failure message shows which case
        // failed.
        SCOPED_TRACE(testing::PrintToString(c.answer.value_or("(cancelled)")));
        // Each case gets a new frame. start() then reuses it instead of building another.
        make_frame();
        rec.events.clear();
        start(c.answer);
        EXPECT_EQ(rec.starting_with("ask"), std::vector<std::string>{std::string("ask ") + NAME_QUESTION});
        // With a fresh frame the name dialog offers "Vantrill", the fallback name, as its starting
        // text.
        EXPECT_EQ(dialogs->initial_texts.back(), "Vantrill");
        EXPECT_EQ(frame->player.name, c.name);
        EXPECT_EQ(narration_text(), intro());
        EXPECT_EQ(items(), DIFFICULTIES);
        // Before a goal is picked, the status bar shows only the name and cash, with no day or
        // goal.
        EXPECT_EQ(status_text(), std::string(c.name) + "  |  Cash: $25.00");
        // wxWidgets destroys a top-level window on a queued event. run_queued lets that finish
        // before the pointer is dropped.
        frame->Destroy();
        run_queued();
        frame = nullptr;
    }
}

TEST_F(NewGame, MakesAFreshPlayerAndTabletWithTheSavedSettings) {
    make_frame();
    // A game already in memory, with settings changed but never written.
    frame->player.name = "";
    // Cash, day, goal and cart all differ from a fresh Player. The whole-player comparison below
    // fails if any of them leaks into the new game.
    frame->player.cash = 999.0;
    frame->player.day = 9;
    frame->player.goal = Goal{300.0, 40};
    frame->player.cart = {{"lemons", 24, 4.5}};
    frame->player.speech_rate = 300;
    frame->player.music_volume = 0.9;

    // The settings written to dsave in the second case.
    Player in_file;
    in_file.speech_rate = 250;
    in_file.speech_voice = 1;
    in_file.music_volume = 0.3;

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::tuple<double, bool, int, double, int> settings;
    };
    // With no file, or a folder named dsave, the new player gets Player() defaults. With a
    // readable file, it gets the file's values. With a damaged or mistyped file, it keeps what is
    // in memory: 0.9 music and rate 300, with the rest at their defaults.
    const Case cases[] = {
        {"no settings file: the defaults", [] {}, settings_of(Player())},
        {"the settings file", [&] { save_settings(in_file); }, settings_of(in_file)},
        {"a folder named dsave: as no file", [&] { std::filesystem::create_directories(data_folder() / "dsave"); },
         settings_of(Player())},
        {"a damaged settings file: those in effect",
         [&] { write_file(data_folder() / "dsave", "{\"speech_rate\": 120, \"music_volume\": "); },
         {0.9, true, 300, 1.0, 0}},
        {"a wrong kind of value: those in effect",
         [&] { write_file(data_folder() / "dsave", "{\"speech_rate\": 120, \"speech_enabled\": \"yes\"}"); },
         {0.9, true, 300, 1.0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears dsave whether the previous case left a file or a folder.
        std::filesystem::remove_all(data_folder() / "dsave");
        c.arrange();
        // Reset each time, because a previous case's new game replaced these with that case's
        // settings.
        frame->player.speech_rate = 300;
        frame->player.music_volume = 0.9;
        // A pending order that the new game's tablet must not keep.
        frame->tablet.orders = {{12, "cups", 50, 3.0}};
        rec.events.clear();
        start("Ann");
        EXPECT_EQ(dialogs->initial_texts.back(), "");
        Player expected;
        expected.name = "Ann";
        // Only the name and the five settings differ from Player(). Any other field left over from
        // the game in memory fails the comparison.
        std::tie(expected.music_volume, expected.speech_enabled, expected.speech_rate, expected.speech_volume,
                 expected.speech_voice) = c.settings;
        EXPECT_EQ(frame->player, expected);
        EXPECT_TRUE(frame->tablet.orders.empty());
        EXPECT_EQ(frame->tablet.day_list.front(), "Monday");
        // Nothing is reported, and the music keeps its volume.
        EXPECT_TRUE(rec.starting_with("notify").empty());
        EXPECT_TRUE(rec.starting_with("sfx error").empty());
        EXPECT_TRUE(rec.starting_with("music").empty());
        // Empty the name again, then return to the start menu, so the next case again expects ""
        // to be offered.
        frame->player.name = "";
        frame->show_welcome();
    }
}

TEST_F(NewGame, EachDifficultyGivesItsStockCashAndThreeGoals) {
    const std::vector<Difficulty>& cases = DIFFICULTY_CASES;
    // The presets for each difficulty and pick, in the same order as the goal entries in
    // DIFFICULTY_CASES.
    const std::vector<std::vector<Goal>> goals{{{200.0, 30}, {400.0, 60}, {600.0, 90}},
                                               {{250.0, 30}, {450.0, 60}, {650.0, 90}},
                                               {{400.0, 30}, {600.0, 60}, {800.0, 90}}};
    for (std::size_t mode = 0; mode < cases.size(); ++mode) {
        const Difficulty& d = cases[mode];
        for (int pick = 0; pick < 3; ++pick) {
            SCOPED_TRACE(std::string(d.label) + " " + d.goals[pick]);
            // The frame from the previous pass is reused; show_welcome at the end of the pass put
            // it back on the start menu.
            pick_difficulty(d.label);
            EXPECT_EQ(items(), d.goals);
            EXPECT_EQ(narration_text(), "Select your goal.");
            EXPECT_EQ(frame->player.mode, static_cast<int>(mode) + 1);
            EXPECT_EQ(stock(), d.stock);
            EXPECT_EQ(frame->player.cash, d.cash);
            // No goal is set until one is picked; the difficulty alone sets only mode, stock and
            // cash.
            EXPECT_FALSE(frame->player.goal);
            EXPECT_EQ(status_text(), std::string("Ann  |  Cash: ") + d.cash_text);

            activate(d.goals[pick]);
            const Goal& goal = goals[mode][pick];
            EXPECT_EQ(frame->player.goal, goal);
            EXPECT_EQ(narration_text(), gift(d.cash_text, "Ann"));
            EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
            // After a goal is set, the status bar adds the day and the goal, such as "Goal:
            // $200.00 in 30 days" for Easy's first preset.
            EXPECT_EQ(status_text(), std::string("Ann  |  Day 1  |  Cash: ") + d.cash_text + "  |  Goal: " +
                                         format_cash(goal.amount) + " in " + std::to_string(goal.days) + " days");
            frame->show_welcome();
        }
    }
}

TEST_F(NewGame, APresetGoalSoundsConfirmThenConfirm2ThenSpeaksThenShows) {
    pick_difficulty("Easy");
    rec.events.clear();
    // Enter activates the selected entry, which is Easy's first preset goal.
    press(WXK_RETURN);
    // The expected order: confirm on the pick, confirm2 when the goal is set, the gift speech,
    // then the menu sound. In speech the line break reads as ". ", which gives "supplies.." in the
    // logged text.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "sfx confirm2 0.70",
                                                    "say What luck! Your parents have given you $25.00 to help "
                                                    "you get started. You will need this to get supplies.. Good "
                                                    "luck, Ann!",
                                                    "sfx menu_appear 0.50"}));
    activate("Continue");
    EXPECT_EQ(narration_text(), DAY_ONE);
    EXPECT_EQ(items().front(), "Use your tablet computer");
}

// Difficult starts with $15.00. Forcing cash to 0 drops the gift sentence, leaving only the "Good
// luck" line. Cancelling the name gives "Vantrill".
TEST_F(NewGame, NoCashMeansNoGiftLine) {
    pick_difficulty("Difficult", std::nullopt);
    frame->player.cash = 0.0;
    activate("Earn $400.00 in 30 days.");
    EXPECT_EQ(narration_text(), "Good luck, Vantrill!");
}

TEST_F(NewGame, EscapeDoesNothingDuringTheSetup) {
    make_frame();
    // Each lambda reaches one setup screen directly. Only the first needs a queued name answer.
    // The others call _on_pick_difficulty with index 0 and an empty label, and
    // _finish_new_game_setup, on the state the previous step left.
    const std::vector<std::function<void()>> screens{
        [&] { frame->start_new_game(); },  // the difficulty menu
        [&] { frame->_on_pick_difficulty(0, ""); },
        [&] { frame->_finish_new_game_setup(); },
    };
    for (std::size_t i = 0; i < screens.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 0) dialogs->text_answers.push_back("Ann");
        screens[i]();
        // A snapshot of the screen, so Escape is shown to leave both the menu and the narration
        // unchanged.
        const auto before = std::make_pair(items(), narration_text());
        rec.events.clear();
        press(WXK_ESCAPE);
        EXPECT_TRUE(rec.events.empty());
        EXPECT_EQ(std::make_pair(items(), narration_text()), before);
    }
}

TEST_F(NewGame, ACustomGoalTakesItsBoundsAndKeepsEveryDecimal) {
    struct Case {
        std::vector<std::string> answers;
        Goal goal;
        std::vector<std::string> notices;
        const char* status;
    };
    // The bounds are inclusive: 100 and 15 pass, as do 1000000 and 3650. In the third case, 99.99
    // and 1000000.01 each give a notice before 1234.5 is taken, and 14 and 3651 each give one
    // before 40 is taken. 123.456 is stored whole but shown as $123.46.
    const Case cases[] = {
        {{"100", "15"}, {100.0, 15}, {}, "Ann  |  Day 1  |  Cash: $25.00  |  Goal: $100.00 in 15 days"},
        {{"1000000", "3650"}, {1000000.0, 3650}, {}, "Ann  |  Day 1  |  Cash: $25.00  |  Goal: $1000000.00 in 3650 days"},
        {{"99.99", "1000000.01", "1234.5", "14", "3651", "40"},
         {1234.5, 40},
         {"notify Please enter a value from 100.00 to 1000000.00.",
          "notify Please enter a value from 100.00 to 1000000.00.", "notify Please enter a number from 15 to 3650.",
          "notify Please enter a number from 15 to 3650."},
         "Ann  |  Day 1  |  Cash: $25.00  |  Goal: $1234.50 in 40 days"},
        {{"123.456", "20"}, {123.456, 20}, {}, "Ann  |  Day 1  |  Cash: $25.00  |  Goal: $123.46 in 20 days"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front());
        pick_difficulty("Easy");
        // assign replaces any leftover answers; each dialog takes one answer, including those
        // asked again after a rejection.
        dialogs->text_answers.assign(c.answers.begin(), c.answers.end());
        rec.events.clear();
        activate("Set a custom goal.");
        EXPECT_EQ(rec.starting_with("ask").front(), std::string("ask ") + AMOUNT_QUESTION);
        EXPECT_EQ(rec.starting_with("ask").back(), std::string("ask ") + DAYS_QUESTION);
        EXPECT_EQ(rec.starting_with("notify"), c.notices);
        EXPECT_EQ(frame->player.goal, c.goal);
        EXPECT_EQ(narration_text(), gift("$25.00", "Ann"));
        EXPECT_EQ(status_text(), c.status);
        // confirm2 sounds once, however many answers were rejected before the goal was set.
        EXPECT_EQ(rec.starting_with("sfx confirm2"), std::vector<std::string>{"sfx confirm2 0.70"});
        frame->show_welcome();
    }
}

TEST_F(NewGame, ACancelledCustomGoalQuestionRestartsThatDifficulty) {
    for (const Difficulty& d : DIFFICULTY_CASES) {
        for (const auto& answers : {std::vector<std::optional<std::string>>{std::nullopt},
                                    std::vector<std::optional<std::string>>{"500", std::nullopt}}) {
            SCOPED_TRACE(std::string(d.label) + (answers.size() == 1 ? ", amount cancelled" : ", days cancelled"));
            pick_difficulty(d.label);
            // Stock and cash that changed since the difficulty was applied.
            frame->player.lemons = 99;
            frame->player.boards = 7;
            frame->player.cash = 1.0;
            dialogs->text_answers.assign(answers.begin(), answers.end());
            rec.events.clear();
            activate("Set a custom goal.");
            // Cancelling the amount asks nothing more. Answering 500 and then cancelling the days
            // makes two asks.
            EXPECT_EQ(rec.starting_with("ask").size(), answers.size());
            EXPECT_EQ(items(), d.goals);
            EXPECT_EQ(narration_text(), "Select your goal.");
            EXPECT_EQ(stock(), d.stock);
            EXPECT_EQ(frame->player.cash, d.cash);
            EXPECT_FALSE(frame->player.goal);
            EXPECT_EQ(status_text(), std::string("Ann  |  Cash: ") + d.cash_text);
            // A cancel is not an error and plays no error sound.
            EXPECT_TRUE(rec.starting_with("sfx error").empty());
            frame->show_welcome();
        }
    }
}

TEST_F(NewGame, ACustomAmountShowsWithTwoDecimalsInTheBank) {
    pick_difficulty("Easy");
    dialogs->text_answers = {"1234.5", "40"};
    activate("Set a custom goal.");
    activate("Continue");
    activate("Use your tablet computer");
    activate("Banking");
    // Only the narration's last line, which holds the bank's goal sentence with the amount at two
    // decimals.
    EXPECT_EQ(narration_text().substr(narration_text().rfind('\n') + 1),
              "This is the 1st day of your enterprise and you are attempting to earn $1234.50 in 40 days.");
    EXPECT_EQ(status_text(), "Ann  |  Day 1  |  Cash: $25.00  |  Goal: $1234.50 in 40 days");
}

using ContinueGame = GuiTest;

TEST_F(ContinueGame, AFailedLoadLeavesTheGameInMemoryAndTheFileAlone) {
    // The game in memory: one set up earlier in this run.
    Player kept;
    kept.name = "Keep";
    kept.cash = 77.0;
    kept.day = 5;
    kept.goal = Goal{200.0, 30};
    // A minimal good save. The tablet holds day_list, daily_weather, rain, sale, event_list and
    // orders, with day_list filled from DAY_NAMES.
    Json good = Json::parse(R"({"player": {"name": "Sam"}, "tablet": {"day_list": [], "daily_weather": "hot",
        "rain": false, "sale": null, "event_list": [], "orders": []}})");
    good["tablet"]["day_list"] = DAY_NAMES;

    struct Case {
        const char* what;
        std::function<void()> damage;  // run after the start menu offers Continue
        bool still_offered;
    };
    // Truncated JSON, a missing "orders" key and wrongly typed values all leave psave a regular
    // file, so Continue stays offered. The folder case replaces the file with a directory.
    const Case cases[] = {
        {"damaged", [&] { write_file(data_folder() / "psave", "{\"player\": {\"name\": \"Sam\"}, \"tablet\": {"); },
         true},
        {"missing key",
         [&] {
             Json missing = good;
             missing["tablet"].erase("orders");
             write_file(data_folder() / "psave", missing.dump());
         },
         true},
        {"wrong kind", [&] { write_file(data_folder() / "psave", R"({"player": [], "tablet": {}})"); }, true},
        // A folder counts as no saved game, so the start menu drops the entry.
        {"folder",
         [&] {
             std::filesystem::remove(data_folder() / "psave");
             std::filesystem::create_directories(data_folder() / "psave");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good save is written first, so the start menu built below offers Continue before the
        // damage is done.
        write_file(data_folder() / "psave", good.dump());
        make_frame();
        frame->player = kept;
        // A copy, so the test can show that the failed load left the tablet unchanged.
        const Tablet tablet = frame->tablet;
        frame->show_welcome();
        // ASSERT, because the damage is only meaningful once the menu already offers Continue.
        ASSERT_EQ(items(), START_WITH_SAVE);
        c.damage();
        // Records whether psave is a file and its bytes, so the test can show that the failed load
        // neither removed nor rewrote it.
        const bool was_file = std::filesystem::is_regular_file(data_folder() / "psave");
        const std::string bytes = was_file ? read_bytes(data_folder() / "psave") : "";

        rec.events.clear();
        activate("Continue your saved game");
        EXPECT_EQ(rec.starting_with("notify"), std::vector<std::string>{std::string("notify ") + LOAD_FAILED});
        EXPECT_TRUE(rec.starting_with("sfx error").empty());
        EXPECT_EQ(narration_text(), welcome());
        // The start menu is rebuilt from what is on disk: only the folder case loses its Continue
        // entry.
        EXPECT_EQ(items(), c.still_offered ? START_WITH_SAVE : START_WITHOUT_SAVE);
        EXPECT_EQ(frame->player, kept);
        EXPECT_EQ(frame->tablet, tablet);
        EXPECT_EQ(status_text(), "Keep  |  Day 5  |  Cash: $77.00  |  Goal: $200.00 in 30 days");
        EXPECT_EQ(std::filesystem::is_regular_file(data_folder() / "psave"), was_file);
        if (was_file) {
            EXPECT_EQ(read_bytes(data_folder() / "psave"), bytes);
        }

        frame->Destroy();
        run_queued();
        frame = nullptr;
        // remove_all, because psave may be a folder here.
        std::filesystem::remove_all(data_folder() / "psave");
    }
}

// A name is shown in the narration box, the status bar and speech, which
// take no U+0000: a GTK text buffer refuses such text whole.
TEST_F(ContinueGame, ALoadedNameHoldingControlCharactersIsShownAndSpokenWithBlanks) {
    // The settings file is read at start-up, and every field it names is set.
    write_file(data_folder() / "dsave", R"({"name": "\u0000\u0007\u0085"})");
    // The settings file is read when the frame is built. A name of control characters only falls
    // back to "Vantrill".
    make_frame();
    EXPECT_EQ(frame->player.name, "Vantrill");
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");
    frame->Destroy();
    run_queued();
    frame = nullptr;
    // Removed so the next frame starts without a settings file and takes the name from the save.
    std::filesystem::remove(data_folder() / "dsave");

    Player saved;
    saved.name = "Sam";
    saved.day = 3;
    saved.goal = Goal{300.0, 60};
    save_game(saved, Tablet(DAY_NAMES, "hot", false, SALE_OPTIONS[1], {EVENTS[0]}, {}));
    Json game = Json::parse(read_bytes(data_folder() / "psave"));
    // Eight bytes: an inner NUL and a trailing NUL.
    game["player"]["name"] = std::string("Sam\0Lee\0", 8);
    write_file(data_folder() / "psave", game.dump());
    ASSERT_NE(read_bytes(data_folder() / "psave").find(R"("Sam\u0000Lee\u0000")"), std::string::npos);

    make_frame();
    speech->calls.clear();
    activate("Continue your saved game");
    // The inner NUL becomes a blank and the trailing one is trimmed, giving "Sam Lee".
    EXPECT_EQ(narration_text(), "Welcome back, Sam Lee!");
    EXPECT_EQ(status_text(), "Sam Lee  |  Day 3  |  Cash: $25.00  |  Goal: $300.00 in 60 days");
    // Spoken once, with the same cleaned name.
    ASSERT_EQ(speech->calls.size(), 1u);
    EXPECT_EQ(speech->calls[0].text, "Welcome back, Sam Lee!");
}

TEST_F(ContinueGame, AGoodSaveRestoresTheWholeGameButNotTheMusic) {
    Player saved;
    saved.name = "Sam";
    saved.lemons = 30;
    saved.sugar = 4;
    saved.cups = 60;
    saved.boards = 3;
    saved.posters = 2;
    saved.cash = 1234.5;
    saved.day = 12;
    saved.glasses_sold = {3, 40};
    saved.profits = {0.75, 10.0};
    saved.music_volume = 0.2;
    saved.speech_rate = 250;
    saved.speech_volume = 0.6;
    saved.speech_voice = 1;
    saved.goal = Goal{300.0, 60};
    saved.mode = 2;
    saved.cart = {{"lemons", 24, 4.5}, {"cups", 100, 2.25}};
    // The day list starts on Friday, so day 12 is announced as a Friday at the end of the test.
    const Tablet tablet({"Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday"}, "hot", true,
                        SALE_OPTIONS[1], {EVENTS[0]}, {{13, "sugar", 5, 9.75}});
    save_game(saved, tablet);
    // Settings written since then, read at start-up.
    Player in_effect;
    in_effect.music_volume = 0.9;
    in_effect.speech_rate = 100;
    save_settings(in_effect);
    // Kept so the test can show that continuing does not rewrite dsave.
    const std::string settings_bytes = read_bytes(data_folder() / "dsave");

    make_frame();
    rec.events.clear();
    speech->calls.clear();
    activate("Continue your saved game");
    // The whole Player compares equal, so the saved speech settings (rate 250) replace the ones
    // read at start-up (rate 100), and so does music_volume 0.2.
    EXPECT_EQ(frame->player, saved);
    EXPECT_EQ(frame->tablet, tablet);
    EXPECT_EQ(narration_text(), "Welcome back, Sam!");
    EXPECT_EQ(items(), std::vector<std::string>{"Continue"});
    EXPECT_EQ(status_text(), "Sam  |  Day 12  |  Cash: $1234.50  |  Goal: $300.00 in 60 days");
    // Spoken with the saved settings; the music and the settings file are left alone.
    ASSERT_EQ(speech->calls.size(), 1u);
    EXPECT_EQ(speech->calls[0].rate, 250);
    EXPECT_EQ(speech->calls[0].voice_index, 1);
    // music_volume is now 0.2, yet no music event is logged, so the playing music keeps its
    // volume.
    EXPECT_TRUE(rec.starting_with("music").empty());
    EXPECT_EQ(read_bytes(data_folder() / "dsave"), settings_bytes);

    rec.events.clear();
    // Escape on the welcome-back screen does nothing.
    press(WXK_ESCAPE);
    EXPECT_TRUE(rec.events.empty());
    activate("Continue");
    EXPECT_EQ(narration_text(), "This is the 12th day since you began your business. Today is Friday.");
}

TEST_F(NewGame, AGameTooLargeToLoadAgainIsNotSavedOverTheEarlierOne) {
    // A settings file sets every field it names; this one gives a new game
    // a cart of 55,000 lines, which a saved game cannot hold.
    Player earlier;
    earlier.name = "Sam";
    earlier.goal = Goal{200.0, 30};
    save_game(earlier, Tablet(DAY_NAMES, "hot", false, SALE_OPTIONS[0], {EVENTS[0]}, {}));
    const std::string earlier_file = read_bytes(data_folder() / "psave");
    // Settings JSON with a 55,000-row cart; per the comment above, the new player takes that cart.
    std::string settings = R"({"music_volume":0.5,"cart":[)";
    // A comma before every row except the first.
    for (int i = 0; i < 55'000; ++i) settings += i ? R"(,["lemons",1,0.0])" : R"(["lemons",1,0.0])";
    write_file(data_folder() / "dsave", settings + "]}");

    pick_difficulty("Easy");
    activate("Earn $200.00 in 30 days.");
    activate("Continue");
    activate("Use your tablet computer");
    // ASSERT that the cart carried over, otherwise the save would not fail for the reason under
    // test.
    ASSERT_EQ(frame->player.cart.size(), 55'000u);
    rec.events.clear();
    activate("Save your progress");
    EXPECT_EQ(rec.starting_with("notify"), std::vector<std::string>{"notify Sorry, your game could not be saved."});
    // The failed save must leave the earlier psave byte for byte.
    EXPECT_TRUE(read_bytes(data_folder() / "psave") == earlier_file) << "the earlier save was replaced";

    // The earlier game still continues.
    frame->show_welcome();
    activate("Continue your saved game");
    // No load-failure notice, so the earlier game loads.
    EXPECT_TRUE(rec.starting_with("notify " + std::string(LOAD_FAILED)).empty());
    EXPECT_EQ(frame->player.name, "Sam");
}
