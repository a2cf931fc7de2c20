// The start menu, help, credits and quitting.
#include "gui_fakes.h"

namespace {

// Shown on the start menu: the game name, a blank line, then the key instructions.
std::string welcome() {
    return GAME_NAME +
           "\n\nWelcome! Use the up and down arrow keys to browse the menu below, and press Enter to choose an option.";
}

std::string credits_text() { return Narration(CREDITS).text(); }

}  // namespace

using StartMenu = GuiTest;

// A folder named psave does not count as a save; after a real save_game the Continue entry appears
// second, making six entries, with the selection at the top.
TEST_F(StartMenu, OffersContinueOnlyWhileASavedGameExists) {
    make_frame();
    EXPECT_EQ(items(), (std::vector<std::string>{"Start a new game", "Help", "View credits", "Options", "Quit"}));

    // A folder of that name is no saved game.
    std::filesystem::create_directories(data_folder() / "psave");
    frame->show_welcome();
    EXPECT_EQ(items().size(), 5u);

    std::filesystem::remove(data_folder() / "psave");
    save_game(Player(), Tablet());
    frame->show_welcome();
    EXPECT_EQ(items(), (std::vector<std::string>{"Start a new game", "Continue your saved game", "Help",
                                                 "View credits", "Options", "Quit"}));
    EXPECT_EQ(narration_text(), welcome());
    EXPECT_EQ(frame->menu_list->GetSelection(), 0);
}

TEST_F(StartMenu, EscapeDoesNothingThere) {
    make_frame();
    rec.events.clear();
    press(WXK_ESCAPE);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(items().front(), "Start a new game");
}

TEST_F(StartMenu, HelpOpensThePageInTheBrowserThenReturns) {
    make_frame();
    write_file(data_folder() / "help.html", "<html lang=\"en\"></html>");
    rec.events.clear();
    activate("Help");
    // The program folder's name holds blanks; the address must still name the file.
    const std::string url = rec.events.at(1);
    EXPECT_EQ(url, "browse " + file_url(data_folder() / "help.html").value_or("none"));
    EXPECT_NE(url.find("rozezazo%20gui%20"), std::string::npos);
    EXPECT_EQ(url.rfind("browse file:///", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(rec.events.begin(), rec.events.begin() + 4),
              (std::vector<std::string>{"sfx confirm 0.60", url, "say Opening the help page in your web browser.",
                                        "notify Opening the help page in your web browser."}));
    EXPECT_EQ(rec.events.back(), "sfx menu_appear 0.50");
    EXPECT_EQ(narration_text(), welcome());
}

// Both a missing file and a folder named help.html are reported as not found, and nothing is
// opened in the browser.
TEST_F(StartMenu, MissingHelpPageIsReported) {
    make_frame();
    for (bool as_folder : {false, true}) {
        SCOPED_TRACE(as_folder ? "a folder" : "no file");
        if (as_folder) std::filesystem::create_directories(data_folder() / "help.html");
        rec.events.clear();
        activate("Help");
        EXPECT_TRUE(rec.starting_with("browse").empty());
        EXPECT_EQ(rec.starting_with("notify"), std::vector<std::string>{"notify The help file could not be found."});
        EXPECT_EQ(narration_text(), welcome());
    }
}

// file_url yields nothing for a path that is not valid UTF-8, so the help page in such a folder is
// reported as missing even though it exists.
TEST_F(StartMenu, HelpInAFolderWhoseNameIsNotUtf8IsReportedAsMissing) {
    // "café" written in Latin-1, as an older system or a copied archive names it.
    const std::filesystem::path latin1 = program_folder / "caf\xe9";
    set_program_dir_override(latin1);
    make_frame();
    write_file(latin1 / "data" / "help.html", "<html lang=\"en\"></html>");
    rec.events.clear();
    activate("Help");
    EXPECT_TRUE(rec.starting_with("browse").empty());
    EXPECT_EQ(rec.starting_with("notify"), std::vector<std::string>{"notify The help file could not be found."});
    EXPECT_EQ(narration_text(), welcome());
}

TEST_F(StartMenu, HelpReturnsToTheScreenThatOpenedIt) {
    make_frame();
    int returned = 0;
    // The callback is invoked once, before show_help returns.
    frame->show_help([&] { ++returned; });
    EXPECT_EQ(returned, 1);
}

// Blanks, '#', '%' and '?' are percent-encoded; 'ä' becomes its two UTF-8 bytes, %C3%A4. Any path
// that is not valid UTF-8 gives std::nullopt instead of an address.
TEST(FileUrl, EncodesWhatMayNotStandInAPath) {
    struct Case {
        const char* path;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"/opt/game/data/help.html", "file:///opt/game/data/help.html"},
        {"/home/a b/My Games/data/help.html", "file:///home/a%20b/My%20Games/data/help.html"},
        {"/x/#1 %/ä?.html", "file:///x/%231%20%25/%C3%A4%3F.html"},
        // Not UTF-8: Latin-1 "é", a lone continuation byte, a cut-off sequence.
        {"/home/caf\xe9/data/help.html", std::nullopt},
        {"/x/\x80/help.html", std::nullopt},
        {"/x/\xc3/help.html", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(file_url(c.path), c.url) << c.path;
}

TEST_F(StartMenu, CreditsGoBackWithEnterOrSilentlyWithEscape) {
    make_frame();
    activate("View credits");
    EXPECT_EQ(narration_text(), credits_text());
    EXPECT_EQ(items(), std::vector<std::string>{"Go back"});
    rec.events.clear();
    press(WXK_ESCAPE);
    // Escape speaks the welcome straight away with no confirm sound. Its two newlines are spoken
    // as ". . ".
    EXPECT_EQ(rec.events.front(), "say " + std::string(GAME_NAME) + ". . Welcome! Use the up and down arrow keys to "
                                  "browse the menu below, and press Enter to choose an option.");
    EXPECT_TRUE(rec.starting_with("sfx confirm").empty());
    EXPECT_EQ(narration_text(), welcome());

    activate("View credits");
    rec.events.clear();
    // Enter on Go back plays the confirm sound before the start menu returns.
    press(WXK_RETURN);
    EXPECT_EQ(rec.events.front(), "sfx confirm 0.60");
    EXPECT_EQ(items().front(), "Start a new game");
}

// Answering no puts the welcome back in place of the other narration, the frame survives the
// queued work, and no dsave file is written.
TEST_F(StartMenu, QuitAnsweredNoShowsTheStartMenuAgain) {
    make_frame();
    frame->narrate("Something else.");
    dialogs->yes_no_answers = {false};
    rec.events.clear();
    activate("Quit");
    EXPECT_EQ(rec.events.at(1), "say Are you sure you want to quit?");
    EXPECT_EQ(rec.events.at(2), "yes/no Are you sure you want to quit?");
    EXPECT_EQ(narration_text(), welcome());
    run_queued();
    EXPECT_TRUE(frame_ref);
    EXPECT_FALSE(std::filesystem::exists(data_folder() / "dsave"));
}

// Answering yes stops the music, then speech, as the last two events. After the queued work runs
// the frame is gone, and the saved settings give back the speech rate of 300.
TEST_F(StartMenu, QuitAnsweredYesSavesTheSettingsAndCloses) {
    make_frame();
    frame->player.speech_rate = 300;
    dialogs->yes_no_answers = {true};
    rec.events.clear();
    activate("Quit");
    EXPECT_EQ(std::vector<std::string>(rec.events.end() - 2, rec.events.end()),
              (std::vector<std::string>{"music stop", "speech stop"}));
    run_queued();
    EXPECT_FALSE(frame_ref);
    Player loaded;
    load_settings(loaded);
    EXPECT_EQ(loaded.speech_rate, 300);
}
