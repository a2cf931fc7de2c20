// The start menu, the help page, the credits and quitting.
#include <system_error>

#include "app_frame.h"

void LemonadeFrame::show_welcome() {
    std::vector<std::string> items{"Start a new game"};
    bool saved = false;
    try {
        saved = has_saved_game();
    } catch (...) {
        // A data folder that cannot be made holds no saved game.
    }
    if (saved) items.push_back("Continue your saved game");
    items.insert(items.end(), {"Help", "View credits", "Options", "Quit"});
    set_menu(items, [this](int idx, const std::string& label) { _on_start_menu(idx, label); },
             GAME_NAME + "\n\nWelcome! Use the up and down arrow keys to browse the menu below, "
                         "and press Enter to choose an option.");
}

void LemonadeFrame::_on_start_menu(int, const std::string& label) {
    const Screen back = [this] { show_welcome(); };
    if (label == "Start a new game")
        start_new_game();
    else if (label == "Continue your saved game")
        continue_game();
    else if (label == "Help")
        show_help(back);
    else if (label == "View credits")
        show_credits(back);
    else if (label == "Options")
        show_options(back);
    else if (label == "Quit")
        confirm_quit();
}

void LemonadeFrame::show_help(Screen return_to) {
    const std::filesystem::path page = APP_DIR / "data" / "help.html";
    std::error_code ec;
    // A page whose path cannot be handed to the browser is as lost as a
    // missing one.
    const std::optional<std::string> url =
        std::filesystem::is_regular_file(page, ec) ? file_url(page) : std::nullopt;
    if (url) {
        browser_->open_url(*url);
        notify("Opening the help page in your web browser.");
    } else {
        notify("The help file could not be found.");
    }
    return_to();
}

void LemonadeFrame::show_credits(Screen return_to) {
    set_menu({"Go back"}, [return_to](int, const std::string&) { return_to(); }, CREDITS);
}

void LemonadeFrame::confirm_quit() {
    if (ask_yes_no("Are you sure you want to quit?"))
        Close();
    else
        show_welcome();
}
