// The options menu and the speech settings: the entries, the number dialogs
// and how they cut and limit what is typed, the voice list, speech on and
// off, and leaving the options (which writes the settings file).
#include "gui_fakes.h"

#include <stdexcept>

namespace {

// Spoken after the rate or volume changes, with the new settings, unless speech is off.
const char* const SAMPLE = "This is how the speech engine sounds now.";
const char* const MUSIC_PROMPT = "Music volume, 0 to 100 percent:";
const char* const RATE_PROMPT = "Speaking rate in words per minute (50-400):";
const char* const VOLUME_PROMPT = "Speaking volume, 0 to 100 percent:";

// Index 2 is Speech settings; without a speech engine, that entry's label is expected to change.
const std::vector<std::string> OPTIONS_ENTRIES{"Adjust music volume", "Toggle detailed sales narration",
                                               "Speech settings", "Go back"};

// The fourth entry's label depends on whether speech is on.
std::vector<std::string> speech_entries(bool speech_on) {
    return {"Adjust speaking rate", "Adjust speaking volume", "Change voice",
            speech_on ? "Turn speech off" : "Turn speech on", "Go back"};
}

std::string welcome() {
    return GAME_NAME +
           "\n\nWelcome! Use the up and down arrow keys to browse the menu below, and press Enter to choose an option.";
}

// The options menu shown again, as the recorder logs it.
std::vector<std::string> options_shown(bool verbose = true) {
    // verbose defaults to true, which matches the narration of a newly opened options menu.
    return {std::string("say Detailed sales narration is currently ") + (verbose ? "on." : "off."),
            "sfx menu_appear 0.50"};
}

// a is taken by value, so the caller's vector is left unchanged.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

class Options : public GuiTest {
protected:
    // Builds the window and opens the options from the start menu, as the
    // player does.
    void open_from_start_menu() {
        // The logs are cleared after the menu opens, so each test sees only the events its own
        // steps cause.
        make_frame();
        activate("Options");
        ASSERT_EQ(items(), OPTIONS_ENTRIES);
        rec.events.clear();
        dialogs->captions.clear();
        dialogs->initial_texts.clear();
        speech->calls.clear();
    }
    // The settings file that leaving the options writes.
    std::filesystem::path settings_file() const { return data_folder() / "dsave"; }
};

TEST_F(Options, OpenedFromTheStartMenuAndLeftWithEscapeWritesTheSettings) {
    make_frame();
    activate("Options");
    EXPECT_EQ(items(), OPTIONS_ENTRIES);
    EXPECT_EQ(narration_text(), "Detailed sales narration is currently on.");
    EXPECT_EQ(frame->menu_list->GetSelection(), 0);

    frame->player.speech_rate = 222;
    frame->player.music_volume = 0.25;
    // No file exists before Escape, so its presence afterwards comes from leaving the options.
    ASSERT_FALSE(std::filesystem::exists(settings_file()));
    rec.events.clear();
    press(WXK_ESCAPE);
    // Leaving with Escape plays no confirm sound, unlike picking an entry.
    EXPECT_TRUE(rec.starting_with("sfx confirm").empty());
    EXPECT_TRUE(rec.starting_with("notify").empty());
    EXPECT_EQ(narration_text(), welcome());
    Player loaded;
    load_settings(loaded);
    EXPECT_EQ(loaded.speech_rate, 222);
    EXPECT_EQ(loaded.music_volume, 0.25);
}

TEST_F(Options, TogglingSalesNarrationTwiceSaysOffThenOn) {
    open_from_start_menu();
    activate("Toggle detailed sales narration");
    EXPECT_FALSE(frame->verbose_sales);
    EXPECT_EQ(narration_text(), "Detailed sales narration is currently off.");
    activate("Toggle detailed sales narration");
    EXPECT_TRUE(frame->verbose_sales);
    EXPECT_EQ(narration_text(), "Detailed sales narration is currently on.");
    // Each toggle logs confirm, a spoken and a shown notice of the new state, then the options
    // menu again, whose narration tells the current state.
    EXPECT_EQ(rec.events,
              joined(joined({"sfx confirm 0.60", "say Detailed sales narration is now off.",
                             "notify Detailed sales narration is now off."},
                            options_shown(false)),
                     joined({"sfx confirm 0.60", "say Detailed sales narration is now on.",
                             "notify Detailed sales narration is now on."},
                            options_shown(true))));
    EXPECT_EQ(items(), OPTIONS_ENTRIES);
    // Never saved: it is not a setting of the player.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(Options, MusicVolumeIsCutToAWholePercentAndLimited) {
    struct Case {
        std::optional<std::string> typed;
        double stored;                  // music_volume afterwards, from 0.5
        std::optional<std::string> pct; // the percentage told, none when ignored
    };
    // The typed percent is cut toward zero ("50.9" gives 0.5) and limited to 0–100 ("150" and
    // "1e300" give 1.0). Blanks are ignored. Non-numbers, "", "1e999", "nan" or Cancel keep 0.5
    // and tell nothing.
    const Case cases[] = {
        {"150", 1.0, "100"},  {"-5", 0.0, "0"},         {"50.9", 0.5, "50"}, {" 75 ", 0.75, "75"},
        {"0", 0.0, "0"},      {"-0.5", 0.0, "0"},       {"1e300", 1.0, "100"}, {"abc", 0.5, std::nullopt},
        {"", 0.5, std::nullopt}, {"1e999", 0.5, std::nullopt}, {"nan", 0.5, std::nullopt},
        {std::nullopt, 0.5, std::nullopt},
    };
    // Opened once; every case runs against the same options menu.
    open_from_start_menu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.value_or("<cancel>"));
        frame->player.music_volume = 0.5;
        rec.events.clear();
        dialogs->initial_texts.clear();
        dialogs->text_answers = {c.typed};
        activate("Adjust music volume");
        // The dialog offers the current volume as a whole percent: 0.5 gives "50".
        EXPECT_EQ(dialogs->initial_texts, std::vector<std::string>{"50"});
        EXPECT_EQ(frame->player.music_volume, c.stored);
        // The dialog itself is not spoken; a volume of 0 does not stop the music.
        std::vector<std::string> expected{"sfx confirm 0.60", std::string("ask ") + MUSIC_PROMPT};
        if (c.pct) {
            // The music is set to the stored fraction, logged with two decimals, such as 0.75.
            expected.push_back("music volume " + two_places(c.stored));
            expected.push_back("say Music volume is now " + *c.pct + "%.");
            expected.push_back("notify Music volume is now " + *c.pct + "%.");
        }
        EXPECT_EQ(rec.events, joined(expected, options_shown()));
        EXPECT_EQ(items(), OPTIONS_ENTRIES);
    }
    // Every dialog and notice carries the game's name.
    EXPECT_EQ(dialogs->captions, std::vector<std::string>(dialogs->captions.size(), GAME_NAME));
    // There are more captions than the dialogs, one per case, because each notice also records a
    // caption.
    EXPECT_GT(dialogs->captions.size(), std::size(cases));
    EXPECT_EQ(dialogs->last_parent, frame);
}

// 29 is stored as 0.29, yet the next offer is 28. The double nearest 0.29 is slightly below it,
// and the offered percent is cut, not rounded.
TEST_F(Options, MusicVolumeOf29IsOfferedAs28NextTime) {
    open_from_start_menu();
    // The second answer cancels, leaving the volume at 0.29.
    dialogs->text_answers = {std::string("29"), std::nullopt};
    activate("Adjust music volume");
    EXPECT_EQ(frame->player.music_volume, 0.29);
    activate("Adjust music volume");
    EXPECT_EQ(dialogs->initial_texts, (std::vector<std::string>{"50", "28"}));
    EXPECT_EQ(frame->player.music_volume, 0.29);
}

TEST_F(Options, SpeakingRateAndVolumeAreLimitedAndTheSampleIsSpokenWithThem) {
    struct Case {
        const char* entry;
        const char* prompt;
        std::optional<std::string> typed;
        int rate;       // speech_rate afterwards, from 175
        double volume;  // speech_volume afterwards, from 1.0
        bool sample;
    };
    // The rate is limited to 50–400 and cut to a whole number ("175.9" gives 175, "-1e300" gives
    // 50). The volume keeps its decimals ("33.3" gives 0.333) and is limited to 0–1. Non-numbers,
    // "inf" or Cancel change nothing and skip the sample.
    const Case cases[] = {
        {"Adjust speaking rate", RATE_PROMPT, "20", 50, 1.0, true},
        {"Adjust speaking rate", RATE_PROMPT, "1000", 400, 1.0, true},
        {"Adjust speaking rate", RATE_PROMPT, "175.9", 175, 1.0, true},
        {"Adjust speaking rate", RATE_PROMPT, "50.5", 50, 1.0, true},
        {"Adjust speaking rate", RATE_PROMPT, "-1e300", 50, 1.0, true},
        {"Adjust speaking rate", RATE_PROMPT, "abc", 175, 1.0, false},
        {"Adjust speaking rate", RATE_PROMPT, std::nullopt, 175, 1.0, false},
        {"Adjust speaking volume", VOLUME_PROMPT, "33.3", 175, 33.3 / 100.0, true},
        {"Adjust speaking volume", VOLUME_PROMPT, "150", 175, 1.0, true},
        {"Adjust speaking volume", VOLUME_PROMPT, "-0.5", 175, 0.0, true},
        {"Adjust speaking volume", VOLUME_PROMPT, "inf", 175, 1.0, false},
        {"Adjust speaking volume", VOLUME_PROMPT, std::nullopt, 175, 1.0, false},
    };
    open_from_start_menu();
    activate("Speech settings");
    EXPECT_EQ(items(), speech_entries(true));
    EXPECT_EQ(narration_text(), "Speech settings.");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + ": " + c.typed.value_or("<cancel>"));
        frame->player.speech_rate = 175;
        frame->player.speech_volume = 1.0;
        rec.events.clear();
        speech->calls.clear();
        dialogs->initial_texts.clear();
        dialogs->text_answers = {c.typed};
        activate(c.entry);
        // The rate is offered as a whole number; the volume is offered as a whole percent.
        EXPECT_EQ(dialogs->initial_texts, std::vector<std::string>{c.entry == std::string("Adjust speaking rate")
                                                                       ? "175"
                                                                       : "100"});
        EXPECT_EQ(frame->player.speech_rate, c.rate);
        EXPECT_EQ(frame->player.speech_volume, c.volume);
        std::vector<std::string> expected{"sfx confirm 0.60", std::string("ask ") + c.prompt};
        if (c.sample) expected.push_back(std::string("say ") + SAMPLE);
        // After each dialog the speech settings menu is shown again.
        expected.insert(expected.end(), {"say Speech settings.", "sfx menu_appear 0.50"});
        EXPECT_EQ(rec.events, expected);
        if (c.sample) {
            // The sample already sounds with the new setting.
            ASSERT_FALSE(speech->calls.empty());
            EXPECT_EQ(speech->calls.front().rate, c.rate);
            EXPECT_EQ(speech->calls.front().volume, c.volume);
        }
        EXPECT_EQ(items(), speech_entries(true));
    }
}

TEST_F(Options, SpeakingVolumeKeepsDecimalsButIsOfferedCut) {
    open_from_start_menu();
    activate("Speech settings");
    dialogs->text_answers = {std::string("33.3"), std::nullopt};
    activate("Adjust speaking volume");
    activate("Adjust speaking volume");
    EXPECT_EQ(frame->player.speech_volume, 33.3 / 100.0);
    // 0.333 is stored, but the next dialog offers it cut to "33".
    EXPECT_EQ(dialogs->initial_texts, (std::vector<std::string>{"100", "33"}));
}

TEST_F(Options, VoiceIsChosenFromTheEnginesListAndCancelKeepsIt) {
    // The voice list the fake engine reports; the choice dialog shows it unchanged.
    voices = {"English", "Deutsch", "Francais"};
    open_from_start_menu();
    activate("Speech settings");
    frame->player.speech_voice = 1;

    // The first voice dialog is cancelled; the second picks index 2.
    dialogs->choice_answers = {std::nullopt, 2};
    rec.events.clear();
    activate("Change voice");
    EXPECT_EQ(frame->player.speech_voice, 1);
    // A cancelled choice says nothing and keeps voice 1.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "choose Choose a voice:",
                                                    "say Speech settings.", "sfx menu_appear 0.50"}));

    speech->calls.clear();
    activate("Change voice");
    EXPECT_EQ(frame->player.speech_voice, 2);
    ASSERT_GE(speech->calls.size(), 1u);
    // The confirmation is spoken already with the new voice.
    EXPECT_EQ(speech->calls.front().text, "You have selected Francais.");
    EXPECT_EQ(speech->calls.front().voice_index, 2);
    EXPECT_EQ(dialogs->choice_lists, (std::vector<std::vector<std::string>>(2, voices)));
    EXPECT_EQ(dialogs->captions, std::vector<std::string>(2, GAME_NAME));
    EXPECT_EQ(items(), speech_entries(true));
}

TEST_F(Options, EngineWithoutVoicesSaysSoInsteadOfTheList) {
    voices.clear();
    open_from_start_menu();
    activate("Speech settings");
    rec.events.clear();
    activate("Change voice");
    EXPECT_EQ(rec.events, (std::vector<std::string>{"sfx confirm 0.60", "say No voices were found.",
                                                    "notify No voices were found.", "say Speech settings.",
                                                    "sfx menu_appear 0.50"}));
    // With no voices the choice dialog is never shown, and the voice stays at its default, 0.
    EXPECT_EQ(frame->player.speech_voice, 0);
}

TEST_F(Options, WithSpeechOffTheSamplesAndTheVoiceAreSilent) {
    open_from_start_menu();
    activate("Speech settings");
    rec.events.clear();
    activate("Turn speech off");
    EXPECT_FALSE(frame->player.speech_enabled);
    EXPECT_EQ(items(), speech_entries(false));
    EXPECT_EQ(narration_text(), "Speech settings.");
    // Turning speech off gives no notice.
    EXPECT_TRUE(rec.starting_with("notify").empty());

    // Answers for rate, then volume, and the choice index for the voice dialog.
    dialogs->text_answers = {std::string("300"), std::string("40")};
    dialogs->choice_answers = {1};
    activate("Adjust speaking rate");
    activate("Adjust speaking volume");
    activate("Change voice");
    EXPECT_EQ(frame->player.speech_rate, 300);
    EXPECT_EQ(frame->player.speech_volume, 0.4);
    EXPECT_EQ(frame->player.speech_voice, 1);
    // With speech off, nothing is said: not the samples, not the voice confirmation, not even the
    // menu narration.
    EXPECT_TRUE(rec.starting_with("say").empty());

    activate("Turn speech on");
    EXPECT_TRUE(frame->player.speech_enabled);
    EXPECT_EQ(items(), speech_entries(true));
    EXPECT_EQ(rec.events.back(), "sfx menu_appear 0.50");
    // Turning speech on says only the menu's narration.
    EXPECT_EQ(rec.starting_with("say"), std::vector<std::string>{"say Speech settings."});
}

TEST_F(Options, EscapeOnSpeechSettingsReturnsToOptionsWithoutWriting) {
    open_from_start_menu();
    activate("Speech settings");
    frame->player.speech_rate = 333;
    rec.events.clear();
    press(WXK_ESCAPE);
    // Escape returns to the options menu with no confirm sound.
    EXPECT_EQ(rec.events, options_shown());
    EXPECT_EQ(items(), OPTIONS_ENTRIES);
    // Nothing is written until the options themselves are left.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));

    // Leaving the options writes the rate changed in the submenu.
    activate("Go back");
    Player loaded;
    load_settings(loaded);
    EXPECT_EQ(loaded.speech_rate, 333);
    EXPECT_EQ(narration_text(), welcome());
}

TEST_F(Options, ReturnToTheScreenThatOpenedThemAfterEveryDetour) {
    make_frame();
    int daily_menu_shown = 0;
    // The callback passed to show_options runs when the options are left, standing in for the
    // screen that opened them.
    frame->show_options([&] { ++daily_menu_shown; });
    // 80 answers the music dialog and 120 answers the rate dialog.
    dialogs->text_answers = {std::string("80"), std::string("120")};
    activate("Adjust music volume");
    activate("Speech settings");
    activate("Adjust speaking rate");
    activate("Go back");
    activate("Toggle detailed sales narration");
    // Returning from the speech submenu or toggling narration does not run the callback.
    EXPECT_EQ(daily_menu_shown, 0);
    activate("Go back");
    EXPECT_EQ(daily_menu_shown, 1);
    Player loaded;
    load_settings(loaded);
    EXPECT_EQ(loaded.music_volume, 0.8);
    EXPECT_EQ(loaded.speech_rate, 120);
}

TEST_F(Options, WithoutASpeechEngineTheSettingsCannotBeReached) {
    // The notice says what is missing: the engine, or the game's own module.
    struct Case {
        const char* what;
        bool module_missing;
        const char* first_sentence;
    };
    const Case cases[] = {
        {"no speech engine", false, "No speech engine was found (espeak-ng + a system voice)."},
        {"no sound and speech module", true, "The game's sound and speech module is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's flags for the fake engine: no engine at all, or also no sound and speech
        // module.
        speech_available = false;
        speech_module_missing = c.module_missing;
        make_frame();
        const std::string notice =
            std::string(c.first_sentence) + " The game remains fully usable with your screen reader.";
        activate("Options");
        EXPECT_EQ(items()[2], "Speech settings (not available on this system)");
        rec.events.clear();
        activate("Speech settings (not available on this system)");
        EXPECT_EQ(rec.events,
                  (std::vector<std::string>{"sfx confirm 0.60", "notify " + notice, "sfx menu_appear 0.50"}));
        EXPECT_EQ(items()[2], "Speech settings (not available on this system)");
        EXPECT_EQ(narration_text(), "Detailed sales narration is currently on.");
        // The plain label reaches the same check.
        rec.events.clear();
        frame->_on_options_pick(2, "Speech settings");
        EXPECT_EQ(rec.starting_with("notify"), (std::vector<std::string>{"notify " + notice}));
        EXPECT_EQ(narration_text(), "Detailed sales narration is currently on.");
        activate("Go back");
        EXPECT_EQ(narration_text(), welcome());
        frame->Destroy();
        run_queued();
    }
}

TEST_F(Options, SettingsThatCannotBeWrittenAreReportedAndTheOptionsLeftAnyway) {
    open_from_start_menu();
    // The hook receives a string and throws, so writing the settings fails.
    set_before_rename_hook([](const std::string&) { throw std::runtime_error("the disk is full"); });
    activate("Go back");
    // Reset so that later writes are not affected.
    set_before_rename_hook(nullptr);
    EXPECT_EQ(rec.starting_with("notify"), std::vector<std::string>{"notify Your settings could not be saved."});
    EXPECT_EQ(narration_text(), welcome());
    // A failed write leaves no dsave behind.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}
