// The game's one window: a narration box, a menu list and a status bar.
// Every screen is a narrated menu installed with set_menu; numbers and text
// are asked in standard dialogs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "frame_services.h"
#include "game_state.h"

class wxListBox;
class wxStatusBar;
class wxTextCtrl;
class wxCloseEvent;
class wxCommandEvent;
class wxKeyEvent;
class wxEvent;

// A narration: one text, or lines shown one below the other.
class Narration {
public:
    Narration(std::string text) : text_(std::move(text)) {}
    Narration(const char* text) : text_(text) {}
    // Joined with one line break between neighbours and none at the end.
    Narration(const std::vector<std::string>& lines);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class LemonadeFrame : public wxFrame {
public:
    // Receives the index and the label of the activated entry.
    using Handler = std::function<void(int idx, const std::string& label)>;
    // A screen to show again, such as show_welcome.
    using Screen = std::function<void()>;

    // The game's window over the real dialogs, sound, speech and browser;
    // defined where the program is assembled (main.cpp).
    LemonadeFrame();
    explicit LemonadeFrame(FrameServices services);
    ~LemonadeFrame() override;

    // The folder of the executable: sfx.zip and the data folder lie in it.
    // Taken once, when the window is made.
    const std::filesystem::path APP_DIR;

    Player player;
    Tablet tablet;
    bool verbose_sales = true;
    std::unique_ptr<SoundService> sound;
    std::unique_ptr<SpeechService> speaker;

    wxTextCtrl* narration = nullptr;
    wxListBox* menu_list = nullptr;
    wxStatusBar* status_bar = nullptr;

    // Narration and menus.
    void set_menu(const std::vector<std::string>& items, Handler handler,
                  std::optional<Narration> narration = std::nullopt,
                  const std::string& sfx = "menu_appear");
    void narrate(const Narration& text);
    void speak_only(const std::string& text);
    void update_status_bar();
    void on_menu_key(wxKeyEvent& evt);
    void on_menu_activate(wxEvent& evt);
    void _trigger_go_back();

    // Standard dialogs.
    bool ask_yes_no(const std::string& question);
    std::optional<std::string> ask_text(const std::string& prompt, const std::string& default_text = "");
    std::optional<long long> ask_int(const std::string& prompt, long long min_val, long long max_val);
    std::optional<double> ask_float(const std::string& prompt, double min_val, double max_val);
    void notify(const std::string& text);
    void error_beep();

    // Start menu, help, credits and quitting.
    void show_welcome();
    void _on_start_menu(int idx, const std::string& label);
    void show_help(Screen return_to);
    void show_credits(Screen return_to);
    void confirm_quit();

    // Options: music volume, detailed sales narration and speech settings.
    // The screen to show when the options menu is left.
    Screen _options_return_to;
    void show_options(Screen return_to);
    void _on_options_pick(int idx, const std::string& label);
    void show_volume_dialog();
    void show_speech_settings();
    void _on_speech_menu(int idx, const std::string& label);

    // Screens still being written; each tells so and goes back.
    void start_new_game();
    void continue_game();

    void on_close(wxCloseEvent& evt);

private:
    void _build_ui();
    void _set_icon();

    std::unique_ptr<DialogService> dialogs_;
    std::unique_ptr<BrowserService> browser_;
    Handler _handler;
};
