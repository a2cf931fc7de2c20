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

    // New game and continuing a saved game (screens/new_game.cpp).
    void start_new_game();
    void _on_pick_difficulty(int idx, const std::string& label);
    void _on_pick_goal(int idx, const std::string& label);
    void set_custom_goal();
    void _finish_new_game_setup();
    void continue_game();

    // The daily menu and the tablet (screens/daily_menu.cpp).
    void show_prime_menu();
    void _on_prime_menu(int idx, const std::string& label);
    void confirm_quit_to_game_or_desktop();
    void show_tablet_menu();
    void _on_tablet_menu(int idx, const std::string& label);
    void show_bank();
    void show_events();

    // The shop and the shopping cart (screens/shop.cpp).
    // The item key of the package menu now shown.
    std::string _shop_item_key;
    void show_shop_menu();
    void _on_shop_menu(int idx, const std::string& label);
    void show_shop_packages(const std::string& item_key);
    void _on_pick_package(int idx, const std::string& label);
    void show_edit_cart();
    void _on_edit_cart_pick(int idx, const std::string& label);

    // Checkout and order tracking (screens/checkout.cpp).
    // The cart total the shipping menu was shown for.
    double _checkout_bill = 0.0;
    void show_checkout();
    void _on_pick_shipping(int idx, const std::string& label);
    void show_order_tracking();

    // Inventory and advertising posters (screens/inventory.cpp).
    void show_inventory();
    void _on_inventory_pick(int idx, const std::string& label);
    void show_adverts_menu();
    void _on_adverts_menu(int idx, const std::string& label);

    // The selling day (screens/selling.cpp).
    std::string _sell_location;
    int _sell_lemons = 0;
    int _sell_sugar = 0;
    double _sell_price = 0.0;
    void start_sell_lemonade();
    void _on_pick_location(int idx, const std::string& label);
    void _run_sale();

    // The end of the day and of the game (screens/end_of_day.cpp).
    void end_day();
    void _show_game_over(bool won);
    void restart(int idx, const std::string& label);

    void on_close(wxCloseEvent& evt);

private:
    void _build_ui();
    // The settings file's five audio and speech settings put into fresh; when
    // the file cannot be read, those in effect now (the current player's).
    void _take_saved_settings(Player& fresh) const;
    void _set_icon();

    std::unique_ptr<DialogService> dialogs_;
    std::unique_ptr<BrowserService> browser_;
    Handler _handler;
};
