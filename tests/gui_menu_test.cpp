// Start-up, closing, the controls, and the narrated-menu mechanism.
#include "gui_fakes.h"

#include <chrono>
#include <thread>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

// GAME_NAME is ready only once main runs.
const std::string& welcome() {
    // The function-local static is built on the first call, which happens inside a test, and is
    // reused after that.
    static const std::string text = GAME_NAME +
                                    "\n\nWelcome! Use the up and down arrow keys to browse the menu below, and "
                                    "press Enter to choose an option.";
    return text;
}

// The start menu's entries in the order shown.
const std::vector<std::string> START_ITEMS{"Start a new game", "Help", "View credits", "Options", "Quit"};

std::string spoken(std::string text) {
    std::string out;
    // Each line break becomes ". ", so "A\n\nB" is spoken as "A. . B"; this matches what the frame
    // sends to speech.
    for (char c : text) out += c == '\n' ? std::string(". ") : std::string(1, c);
    return out;
}

// Runs the toolkit's loop, as the program's would, until done() or the time is up.
bool run_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The deadline is fixed once, so slow handlers count against the same limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Yield processes pending toolkit events the way the program's own loop would; the 1 ms
        // sleep keeps the wait from spinning the CPU.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Returns false on timeout so a caller can ASSERT that its condition came true.
    return true;
}

}  // namespace

using StartUp = GuiTest;

TEST_F(StartUp, BuildsTheStartMenuWhileHiddenWithMusicAtTheDefaultVolume) {
    LemonadeFrame& f = make_frame();
    // The frame is built hidden, but its menu and sounds are already in place.
    EXPECT_FALSE(f.IsShown());
    EXPECT_EQ(f.GetTitle().utf8_string(), GAME_NAME);
    EXPECT_EQ(f.GetSize(), wxSize(720, 520));
    EXPECT_EQ(sfx_zip, program_folder / "sfx.zip");
    // The volume is set before the music starts, the welcome is spoken with its breaks turned into
    // sentence ends, and the menu sound comes last.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"music volume 0.50", "music start", "say " + spoken(welcome()),
                                                    "sfx menu_appear 0.50"}));
    EXPECT_EQ(narration_text(), welcome());
    EXPECT_EQ(items(), START_ITEMS);
    EXPECT_EQ(f.menu_list->GetSelection(), 0);
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");
    EXPECT_TRUE(f.verbose_sales);
    run_queued();
    // The list gets the focus only after the queued work has run.
    EXPECT_EQ(wxWindow::FindFocus(), f.menu_list);
}

TEST_F(StartUp, AppliesTheSavedSettingsBeforeTheMusicStarts) {
    Player saved;
    saved.music_volume = 0.2;
    saved.speech_enabled = false;
    saved.speech_rate = 220;
    // The settings are saved before the frame exists, so they must be read during start-up.
    save_settings(saved);
    LemonadeFrame& f = make_frame();
    // The saved volume 0.20 comes before "music start", and with speech off there is no "say"
    // event.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"music volume 0.20", "music start", "sfx menu_appear 0.50"}));
    EXPECT_EQ(f.player.speech_rate, 220);
}

TEST_F(StartUp, AnUnreadableSettingsFileLeavesTheDefaults) {
    // One text that is not settings data at all, and one where speech_rate has the wrong type;
    // both must leave every player field at its default.
    for (const std::string content : {"not a settings file", "{\"music_volume\": 0.2, \"speech_rate\": \"fast\"}"}) {
        SCOPED_TRACE(content);
        // dsave in the data folder is the settings file read at start-up.
        write_file(data_folder() / "dsave", content);
        rec.events.clear();
        LemonadeFrame& f = make_frame();
        EXPECT_EQ(f.player, Player());
        EXPECT_EQ(rec.events.front(), "music volume 0.50");
        EXPECT_EQ(items(), START_ITEMS);
        f.Destroy();
        run_queued();
    }
}

TEST_F(StartUp, LaysOutTheFourControlsInTabOrder) {
    LemonadeFrame& f = make_frame();
    auto* panel = dynamic_cast<wxPanel*>(f.narration->GetParent());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetParent(), &f);
    EXPECT_EQ(f.menu_list->GetParent(), panel);

    wxSizer* sizer = panel->GetSizer();
    ASSERT_NE(sizer, nullptr);
    ASSERT_EQ(sizer->GetItemCount(), 4u);
    EXPECT_EQ(dynamic_cast<wxBoxSizer*>(sizer)->GetOrientation(), wxVERTICAL);
    struct Row {
        int proportion;
        int flags;
    };
    // Only the narration and the list expand across, and only the list has proportion 1, so it
    // takes the extra height.
    const Row rows[] = {{0, wxLEFT | wxTOP},
                        {0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP},
                        {0, wxLEFT | wxTOP},
                        {1, wxEXPAND | wxALL}};
    for (std::size_t i = 0; i < 4; ++i) {
        wxSizerItem* item = sizer->GetItem(i);
        EXPECT_EQ(item->GetProportion(), rows[i].proportion) << i;
        // Masking with wxEXPAND | wxALL ignores any alignment flags that items may carry.
        EXPECT_EQ(item->GetFlag() & (wxEXPAND | wxALL), rows[i].flags) << i;
        EXPECT_EQ(item->GetBorder(), 8) << i;
    }
    // Creation order is tab order: label, narration, label, list.
    const wxWindowList& children = panel->GetChildren();
    // Children are listed in creation order, which is what the tab-order check relies on.
    ASSERT_EQ(children.size(), 4u);
    auto* first_label = dynamic_cast<wxStaticText*>(children[0]);
    auto* second_label = dynamic_cast<wxStaticText*>(children[2]);
    ASSERT_TRUE(first_label && second_label);
    EXPECT_EQ(first_label->GetLabelText(), "Story & status");
    EXPECT_EQ(children[1], f.narration);
    EXPECT_EQ(second_label->GetLabelText(), "What do you want to do?");
    EXPECT_EQ(children[3], f.menu_list);
    EXPECT_EQ(sizer->GetItem(1)->GetWindow(), f.narration);
    EXPECT_EQ(sizer->GetItem(3)->GetWindow(), f.menu_list);

    EXPECT_TRUE(f.narration->IsMultiLine());
    EXPECT_FALSE(f.narration->IsEditable());
    EXPECT_TRUE(f.narration->HasFlag(wxTE_WORDWRAP));
    EXPECT_EQ(f.narration->GetName(), "Story and status");
    // The narration box starts 180 pixels high.
    EXPECT_EQ(f.narration->GetSize().GetHeight(), 180);
    EXPECT_TRUE(f.menu_list->HasFlag(wxLB_SINGLE));
    EXPECT_EQ(f.menu_list->GetName(), "Menu");
    EXPECT_EQ(f.status_bar, f.GetStatusBar());
    EXPECT_EQ(f.status_bar->GetFieldsCount(), 1);
    EXPECT_EQ(f.GetMenuBar(), nullptr);
    EXPECT_EQ(f.GetToolBar(), nullptr);
}

TEST_F(StartUp, TakesTheIconFromTheDataFolderOnlyWhenItIsAValidPng) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        bool icon_set;
    };
    // A real PNG copied from the source data folder, no file, a folder with the icon's name, and a
    // file with a GIF header; only the real PNG may set an icon.
    const Case cases[] = {
        {"our icon", [](const std::filesystem::path& p) {
             std::filesystem::create_directories(p.parent_path());
             std::filesystem::copy_file(ROZEZAZO_DATA_DIR "/vantrill.png", p);
         }, true},
        {"no icon", [](const std::filesystem::path&) {}, false},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }, false},
        {"not a PNG", [this](const std::filesystem::path& p) { write_file(p, "GIF89a, honestly"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data folder is emptied so that an earlier case's file cannot carry over.
        std::filesystem::remove_all(data_folder());
        c.prepare(data_folder() / "vantrill.png");
        LemonadeFrame& f = make_frame();
        EXPECT_EQ(f.GetIcon().IsOk(), c.icon_set);
        if (c.icon_set) {
            EXPECT_EQ(f.GetIcon().GetWidth(), 32);
        }
        // A bad or missing icon must not stop the start menu from being built.
        EXPECT_EQ(items(), START_ITEMS);
        f.Destroy();
        run_queued();
    }
}

using Closing = GuiTest;

TEST_F(Closing, SavesTheSettingsStopsMusicAndSpeechAndCloses) {
    LemonadeFrame& f = make_frame();
    f.player.music_volume = 0.3;
    f.player.speech_voice = 1;
    // Only settings are written on closing, so this cash must not come back.
    f.player.cash = 99.0;  // the game in progress is not saved
    rec.events.clear();
    EXPECT_TRUE(f.Close());
    // Music stops before speech, and Close reports success.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"music stop", "speech stop"}));
    run_queued();
    // frame_ref is empty once the queued deletion has run.
    EXPECT_FALSE(frame_ref);
    Player loaded;
    load_settings(loaded);
    EXPECT_EQ(loaded.music_volume, 0.3);
    EXPECT_EQ(loaded.speech_voice, 1);
    EXPECT_EQ(loaded.cash, START_CASH);
    EXPECT_FALSE(has_saved_game());
}

TEST_F(Closing, ClosesEvenWhenTheSettingsCannotBeWritten) {
    LemonadeFrame& f = make_frame();
    // A directory placed at the settings path makes writing the file fail.
    std::filesystem::create_directories(data_folder() / "dsave" / "in the way");
    rec.events.clear();
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"music stop", "speech stop"}));
    run_queued();
    EXPECT_FALSE(frame_ref);
}

using Menu = GuiTest;

TEST_F(Menu, OneActivationRunsItsEffectsInOrder) {
    LemonadeFrame& f = make_frame();
    std::vector<std::string> seen;
    // The handler replaces the menu from inside its own activation.
    f.set_menu({"Open", "Stay"}, [&](int idx, const std::string& label) {
        seen.push_back(std::to_string(idx) + " " + label);
        f.set_menu({"Go back", "Next", "Last"}, [&](int, const std::string&) {}, "The next screen.");
    });
    run_queued();
    rec.events.clear();
    // Each recorded effect also logs the narration, entry count and selection at that moment, so
    // the order of screen updates can be checked.
    rec.on_event = [&](const std::string& e) {
        // What the window shows at the moment of each effect.
        seen.push_back(e + " | " + narration_text() + " | " + std::to_string(f.menu_list->GetCount()) + " entries, " +
                       std::to_string(f.menu_list->GetSelection()) + " selected");
    };
    double_click();
    rec.on_event = nullptr;
    // The confirm sound plays before the handler runs, the new narration is spoken while the old
    // two entries are still shown, and the menu sound plays once the three new entries are in.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "sfx confirm 0.60 | " + welcome() + " | 2 entries, 0 selected",
                        "0 Open",
                        "say The next screen. | The next screen. | 2 entries, 0 selected",
                        "sfx menu_appear 0.50 | The next screen. | 3 entries, 0 selected",
                    }));
    // The box is not given the focus: screen readers hear the narration
    // announced, and the list gets the focus back once it is.
    EXPECT_NE(wxWindow::FindFocus(), f.narration);
    run_queued();
    // The focus returns to the list only after the queued work has run.
    EXPECT_EQ(wxWindow::FindFocus(), f.menu_list);
}

TEST_F(Menu, NarrationShowsLinesAndSpeaksEachBreakAsASentenceEnd) {
    LemonadeFrame& f = make_frame();
    f.player.speech_rate = 240;
    f.player.speech_volume = 0.4;
    f.player.speech_voice = 1;
    speech->calls.clear();
    f.narrate(std::vector<std::string>{"It is sunny.", "", "Sell", "more"});
    EXPECT_EQ(narration_text(), "It is sunny.\n\nSell\nmore");
    ASSERT_EQ(speech->calls.size(), 1u);
    // Lines are joined with ". " for speech: "It is sunny." + ". " + "" + ". " + "Sell" + ". " +
    // "more" gives "It is sunny.. . Sell. more".
    EXPECT_EQ(speech->calls[0].text, "It is sunny.. . Sell. more");
    // Rate, volume and voice are passed from the player's settings to the speech call.
    EXPECT_EQ(speech->calls[0].rate, 240);
    EXPECT_EQ(speech->calls[0].volume, 0.4);
    EXPECT_EQ(speech->calls[0].voice_index, 1);
    // The caret at the start with nothing selected, so moving into the box
    // and pressing Down reads the second line.
    EXPECT_FALSE(f.narration->HasSelection());
    EXPECT_EQ(f.narration->GetInsertionPoint(), 0);
    EXPECT_NE(wxWindow::FindFocus(), f.narration);

    // speak_only passes the text unchanged and touches nothing else.
    f.player.cash = 1.0;
    f.speak_only("One\nTwo");
    EXPECT_EQ(speech->calls.back().text, "One\nTwo");
    EXPECT_EQ(speech->calls.back().rate, 240);
    EXPECT_EQ(narration_text(), "It is sunny.\n\nSell\nmore");
    // The cash change stays out of the status bar, because speak_only writes nothing to the
    // window.
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");
}

TEST_F(Menu, SpeechOffOrMissingShowsButDoesNotSpeak) {
    for (bool engine : {true, false}) {
        // Case true has an engine with speech turned off; case false has no engine with speech
        // turned on. Neither may produce a "say" event.
        speech_available = engine;
        LemonadeFrame& f = make_frame();
        f.player.speech_enabled = !engine;  // off with an engine, on without one
        rec.events.clear();
        f.set_menu({"Go back"}, [](int, const std::string&) {}, "Quiet");
        f.speak_only("Quiet too");
        // The narration text is still shown even though it is not spoken.
        EXPECT_EQ(narration_text(), "Quiet");
        EXPECT_EQ(rec.starting_with("say"), std::vector<std::string>{}) << engine;
        f.Destroy();
        run_queued();
    }
}

TEST_F(Menu, WithoutNarrationTheBoxAndStatusStayAndNothingIsSpoken) {
    LemonadeFrame& f = make_frame();
    run_queued();
    f.player.cash = 3.0;
    rec.events.clear();
    f.set_menu({"Put up a poster", "Go back"}, [](int, const std::string&) {});
    EXPECT_EQ(narration_text(), welcome());
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");
    // A menu without narration makes only the menu sound.
    EXPECT_EQ(rec.events, std::vector<std::string>{"sfx menu_appear 0.50"});
    EXPECT_EQ(items(), (std::vector<std::string>{"Put up a poster", "Go back"}));
    EXPECT_EQ(f.menu_list->GetSelection(), 0);
    f.narration->SetFocus();
    // After queued work, a focus moved to the narration box goes back to the list.
    run_queued();
    EXPECT_EQ(wxWindow::FindFocus(), f.menu_list);

    // The empty text is a narration: it empties the box and refreshes the status.
    f.set_menu({"Go back"}, [](int, const std::string&) {}, "");
    EXPECT_EQ(narration_text(), "");
    // The status bar now shows the $3.00 set earlier.
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $3.00");
}

TEST_F(Menu, WithoutEntriesNothingCanBeActivated) {
    LemonadeFrame& f = make_frame();
    int calls = 0;
    f.set_menu({}, [&](int, const std::string&) { ++calls; }, "Nothing to choose.");
    EXPECT_EQ(f.menu_list->GetCount(), 0u);
    // An empty list has no selection, which is what leaves activation nothing to act on.
    EXPECT_EQ(f.menu_list->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(rec.events.back(), "sfx menu_appear 0.50");
    rec.events.clear();
    double_click();
    press(WXK_RETURN);
    press(WXK_SPACE);
    press(WXK_ESCAPE);
    EXPECT_EQ(calls, 0);
    // No input, not even Escape, makes a sound or calls the handler.
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(Menu, StatusBarShowsDayAndGoalOnceAGoalIsSet) {
    LemonadeFrame& f = make_frame();
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");
    f.player.name = "Sam";
    f.player.day = 3;
    f.player.cash = 12.5;
    f.player.goal = Goal{200.0, 30};
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");  // written only by a narration
    f.narrate("Day three.");
    // Once a goal is set, the day and goal are shown along with the name and cash.
    EXPECT_EQ(status_text(), "Sam  |  Day 3  |  Cash: $12.50  |  Goal: $200.00 in 30 days");
}

TEST_F(Menu, StatusBarPaintsItsNewTextWithTheRestOfTheWindowAtTheNextFrame) {
    LemonadeFrame& f = make_frame();
    std::vector<std::string> painted;
    f.status_bar->Bind(wxEVT_PAINT, [&](wxPaintEvent& evt) {
        painted.push_back(f.status_bar->GetStatusText(0).utf8_string());
        evt.Skip();
    });
    f.Show();
    // Wait up to five seconds for the first paint of the shown window.
    ASSERT_TRUE(run_loop_until([&] { return !painted.empty(); }, std::chrono::seconds(5)));
    // The condition is never true, so this just runs the loop for 200 ms and ignores the timeout
    // result.
    run_loop_until([] { return false; }, std::chrono::milliseconds(200));  // the window settles
    painted.clear();

    f.player.cash = 3.0;
    f.narrate("Cheaper.");
    // Painting now would show the new narration over the old menu, half a screen change.
    EXPECT_TRUE(painted.empty());
    // The new status text appears in a later paint, not during the narrate call.
    ASSERT_TRUE(run_loop_until([&] { return !painted.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(painted, std::vector<std::string>{"Vantrill  |  Cash: $3.00"});
}

TEST_F(Menu, ActivationKeysAndDoubleClickEachActivateOnce) {
    LemonadeFrame& f = make_frame();
    std::vector<std::string> calls;
    f.set_menu({"Lemons", "Sugar", "Cups"}, [&](int idx, const std::string& label) {
        calls.push_back(std::to_string(idx) + " " + label);
    });
    f.menu_list->SetSelection(1);
    struct Key {
        int code;
        bool shift;
        bool ctrl;
    };
    for (const Key k : {Key{WXK_RETURN, false, false}, Key{WXK_NUMPAD_ENTER, false, false},
                        Key{WXK_SPACE, false, false}, Key{WXK_RETURN, true, false}, Key{WXK_SPACE, false, true}}) {
        calls.clear();
        rec.events.clear();
        // press reports false for the keys the menu takes itself and true for the ones it leaves
        // to the list.
        EXPECT_FALSE(press(k.code, k.shift, k.ctrl)) << k.code;
        EXPECT_EQ(calls, std::vector<std::string>{"1 Sugar"}) << k.code;
        EXPECT_EQ(rec.events, std::vector<std::string>{"sfx confirm 0.60"}) << k.code;
    }
    calls.clear();
    double_click();
    EXPECT_EQ(calls, std::vector<std::string>{"1 Sugar"});

    // Other keys are left to the list and activate nothing.
    calls.clear();
    rec.events.clear();
    // Navigation keys, Tab and a letter go to the list untouched.
    for (int code : {int{WXK_DOWN}, int{WXK_UP}, int{WXK_HOME}, int{WXK_END}, int{WXK_TAB}, int{'a'}}) EXPECT_TRUE(press(code)) << code;
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(Menu, EscapeSilentlyTriggersTheFirstGoBackEntry) {
    struct Case {
        std::vector<std::string> labels;
        int expected;  // index handed to the handler, -1 for none
    };
    // Matching ignores case and needs "go back" at the very start of the label, so "Go backwards"
    // matches but " Go back" and "Please go back" do not; the first match wins, as in "x", "go
    // Back", "Go back" giving 1.
    const Case cases[] = {
        {{"Lemons", "Go back"}, 1},
        {{"GO BACK"}, 0},
        {{"Stay", "go back to the tablet"}, 1},
        {{"Go backwards"}, 0},
        {{"Go back", "Go back to town"}, 0},
        {{"x", "go Back", "Go back"}, 1},
        {{" Go back"}, -1},
        {{"Please go back"}, -1},
        {{"Go"}, -1},
    };
    LemonadeFrame& f = make_frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.front());
        std::vector<std::string> calls;
        // −2 tells "handler never ran" apart from wxNOT_FOUND, which is −1.
        int selected_in_handler = -2;
        f.set_menu(c.labels, [&](int idx, const std::string& label) {
            calls.push_back(std::to_string(idx) + " " + label);
            selected_in_handler = f.menu_list->GetSelection();
        });
        rec.events.clear();
        EXPECT_FALSE(press(WXK_ESCAPE));
        EXPECT_TRUE(rec.events.empty());
        if (c.expected < 0) {
            EXPECT_TRUE(calls.empty());
            // With no matching entry, the selection stays on the first entry.
            EXPECT_EQ(f.menu_list->GetSelection(), 0);
        } else {
            EXPECT_EQ(calls, std::vector<std::string>{std::to_string(c.expected) + " " + c.labels[c.expected]});
            // The selection is moved to the matched entry before the handler runs.
            EXPECT_EQ(selected_in_handler, c.expected);
        }
    }
}

TEST_F(Menu, AHandlerThatReplacesItselfKeepsItsOwnState) {
    LemonadeFrame& f = make_frame();
    std::vector<std::string> log;
    const std::string long_name(200, 'x');
    // long_name is captured by value, and label refers to the old menu's entry; both are still
    // read after set_menu has replaced this handler.
    f.set_menu({"Go"}, [&f, &log, long_name](int, const std::string& label) {
        f.set_menu({"Other"}, [](int, const std::string&) {}, "Replaced.");
        // Still running after its own replacement: its captures must be alive.
        log.push_back(label + " " + std::to_string(long_name.size()));
    });
    double_click();
    // The label and the 200-character capture both read back intact after the replacement.
    EXPECT_EQ(log, std::vector<std::string>{"Go 200"});
    EXPECT_EQ(items(), std::vector<std::string>{"Other"});
}
