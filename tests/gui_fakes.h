// Stand-ins for the window's outside world: dialogs answer from a script,
// sound, speech and the browser write what they were asked into one shared
// log, so a test sees every effect in the order it happened.  GuiTest builds
// the window hidden, over these stand-ins, in a program folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "app_frame.h"
#include "frame_services.h"
#include "platform_paths.h"

// Everything the stand-ins were asked, in order, one line each:
//   "sfx confirm 0.60", "music start", "music stop", "music volume 0.50",
//   "say <text>", "speech stop", "ask <prompt>", "yes/no <question>",
//   "notify <text>", "choose <message>", "browse <url>".
struct Recorder {
    std::vector<std::string> events;
    // Called after each event is logged; tests look at the window there.
    std::function<void(const std::string&)> on_event;

    void add(const std::string& event) {
        events.push_back(event);
        if (on_event) on_event(event);
    }
    // The logged events that start with prefix.
    std::vector<std::string> starting_with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

inline std::string two_places(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

class FakeSound final : public SoundService {
public:
    explicit FakeSound(Recorder& rec) : rec_(rec) {}
    void play_sfx(const std::string& key, double volume) override { rec_.add("sfx " + key + " " + two_places(volume)); }
    void play_random_music() override { rec_.add("music start"); }
    void stop_music() override { rec_.add("music stop"); }
    void set_music_volume(double vol) override { rec_.add("music volume " + two_places(vol)); }

private:
    Recorder& rec_;
};

struct SayCall {
    std::string text;
    int rate;
    double volume;
    int voice_index;
};

class FakeSpeech final : public SpeechService {
public:
    FakeSpeech(Recorder& rec, bool available, std::vector<std::string> voices = {"English", "Deutsch"})
        : rec_(rec), available_(available), voices_(std::move(voices)) {}
    bool available() const override { return available_; }
    bool module_missing() const override { return module_missing_; }
    std::vector<std::string> voice_names() const override { return voices_; }
    void say(const std::string& text, int rate, double volume, int voice_index) override {
        calls.push_back({text, rate, volume, voice_index});
        rec_.add("say " + text);
    }
    void stop() override { rec_.add("speech stop"); }

    std::vector<SayCall> calls;
    bool module_missing_ = false;

private:
    Recorder& rec_;
    bool available_;
    std::vector<std::string> voices_;
};

// Answers questions from a script; a question nobody scripted fails the test
// and is cancelled, so a re-asking loop cannot run forever.
class ScriptedDialogs final : public DialogService {
public:
    explicit ScriptedDialogs(Recorder& rec) : rec_(rec) {}

    std::deque<std::optional<std::string>> text_answers;
    std::deque<bool> yes_no_answers;
    // Answers of the choice lists; none (Cancel) once they run out.
    std::deque<std::optional<int>> choice_answers;
    std::vector<std::vector<std::string>> choice_lists;
    std::vector<std::string> captions;
    std::vector<std::string> initial_texts;
    wxWindow* last_parent = nullptr;

    bool ask_yes_no(wxWindow* parent, const std::string& question, const std::string& caption) override {
        note(parent, caption);
        rec_.add("yes/no " + question);
        if (yes_no_answers.empty()) {
            ADD_FAILURE() << "unscripted yes/no question: " << question;
            return false;
        }
        bool answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    std::optional<std::string> ask_text(wxWindow* parent, const std::string& prompt, const std::string& caption,
                                        const std::string& initial) override {
        note(parent, caption);
        initial_texts.push_back(initial);
        rec_.add("ask " + prompt);
        if (text_answers.empty()) {
            ADD_FAILURE() << "unscripted text question: " << prompt;
            return std::nullopt;
        }
        auto answer = text_answers.front();
        text_answers.pop_front();
        return answer;
    }
    std::optional<int> choose_one(wxWindow* parent, const std::string& message, const std::string& caption,
                                  const std::vector<std::string>& choices) override {
        note(parent, caption);
        choice_lists.push_back(choices);
        rec_.add("choose " + message);
        if (choice_answers.empty()) return std::nullopt;
        auto answer = choice_answers.front();
        choice_answers.pop_front();
        return answer;
    }
    void notify(wxWindow* parent, const std::string& text, const std::string& caption) override {
        note(parent, caption);
        rec_.add("notify " + text);
    }

private:
    void note(wxWindow* parent, const std::string& caption) {
        last_parent = parent;
        captions.push_back(caption);
    }
    Recorder& rec_;
};

class FakeBrowser final : public BrowserService {
public:
    explicit FakeBrowser(Recorder& rec) : rec_(rec) {}
    void open_url(const std::string& url) override { rec_.add("browse " + url); }

private:
    Recorder& rec_;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "rozezazo gui XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        program_folder = pattern;
        set_program_dir_override(program_folder);
    }

    void TearDown() override {
        if (frame_ref) frame_ref->Destroy();
        run_queued();
        set_program_dir_override(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(program_folder, ec);
    }

    // Builds the window hidden; the start menu is then installed.
    LemonadeFrame& make_frame() {
        FrameServices services;
        services.make_sound = [this](const std::filesystem::path& zip) -> std::unique_ptr<SoundService> {
            sfx_zip = zip;
            auto made = std::make_unique<FakeSound>(rec);
            return made;
        };
        services.make_speaker = [this]() -> std::unique_ptr<SpeechService> {
            auto made = std::make_unique<FakeSpeech>(rec, speech_available, voices);
            made->module_missing_ = speech_module_missing;
            speech = made.get();
            return made;
        };
        auto d = std::make_unique<ScriptedDialogs>(rec);
        dialogs = d.get();
        services.dialogs = std::move(d);
        services.browser = std::make_unique<FakeBrowser>(rec);
        frame = new LemonadeFrame(std::move(services));
        frame_ref = frame;
        return *frame;
    }

    // Runs the calls queued with CallAfter, such as set_menu's focus move,
    // and deletes the windows that were closed.
    void run_queued() {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }

    std::filesystem::path data_folder() const { return program_folder / "data"; }
    void write_file(const std::filesystem::path& p, const std::string& content) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    std::vector<std::string> items() const {
        std::vector<std::string> out;
        for (unsigned i = 0; i < frame->menu_list->GetCount(); ++i)
            out.push_back(frame->menu_list->GetString(i).utf8_string());
        return out;
    }
    std::string narration_text() const { return frame->narration->GetValue().utf8_string(); }
    std::string status_text() const { return frame->status_bar->GetStatusText(0).utf8_string(); }

    // Selects the entry with this label and activates it as a double click does.
    void activate(const std::string& label) {
        const int idx = frame->menu_list->FindString(wxString::FromUTF8(label), true);
        ASSERT_NE(idx, wxNOT_FOUND) << label;
        frame->menu_list->SetSelection(idx);
        double_click();
    }
    void double_click() {
        wxCommandEvent evt(wxEVT_LISTBOX_DCLICK, frame->menu_list->GetId());
        evt.SetEventObject(frame->menu_list);
        frame->menu_list->GetEventHandler()->ProcessEvent(evt);
    }
    // A key-down in the list; true when the list was left to handle it.
    bool press(int key_code, bool shift = false, bool ctrl = false) {
        wxKeyEvent evt(wxEVT_KEY_DOWN);
        evt.m_keyCode = key_code;
        evt.SetShiftDown(shift);
        evt.SetControlDown(ctrl);
        evt.SetEventObject(frame->menu_list);
        frame->menu_list->GetEventHandler()->ProcessEvent(evt);
        return evt.GetSkipped();
    }

    std::filesystem::path program_folder;
    Recorder rec;
    bool speech_available = true;
    bool speech_module_missing = false;  // with speech_available false: the game's module, not the engine
    std::vector<std::string> voices{"English", "Deutsch"};
    std::filesystem::path sfx_zip;
    FakeSpeech* speech = nullptr;
    ScriptedDialogs* dialogs = nullptr;
    LemonadeFrame* frame = nullptr;
    wxWeakRef<wxWindow> frame_ref;
};
