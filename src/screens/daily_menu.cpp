// The daily menu, the hub of a game day, and the tablet computer: weather,
// shopping, the bank statement, local events and saving.
#include "app_frame.h"

// The narration reads the day number from player.day as an ordinal and today's name from
// tablet.day_list.front(), so day_list must hold at least one name whenever this menu opens.
void LemonadeFrame::show_prime_menu() {
    set_menu({"Use your tablet computer", "Check your inventory", "Manage advertisements", "Sell lemonade",
              "End the day", "Options", "Help", "Quit the game"},
             [this](int idx, const std::string& label) { _on_prime_menu(idx, label); },
             "This is the " + ordinal(player.day) + " day since you began your business. Today is " +
                 tablet.day_list.front() + ".");
}

// Choices are matched by their text, not their index, so each string here must match an entry in
// show_prime_menu exactly; a label that matches none does nothing.
void LemonadeFrame::_on_prime_menu(int, const std::string& label) {
    // Options and Help get this as their way back, so leaving either returns to the main menu.
    const Screen back = [this] { show_prime_menu(); };
    if (label == "Use your tablet computer")
        show_tablet_menu();
    else if (label == "Check your inventory")
        show_inventory();
    else if (label == "Manage advertisements")
        show_adverts_menu();
    else if (label == "Sell lemonade")
        start_sell_lemonade();
    else if (label == "End the day")
        end_day();
    else if (label == "Options")
        show_options(back);
    else if (label == "Help")
        show_help(back);
    else if (label == "Quit the game")
        confirm_quit_to_game_or_desktop();
}

// Nothing is saved here: a yes closes the window at once, a no returns to the main menu.
void LemonadeFrame::confirm_quit_to_game_or_desktop() {
    if (ask_yes_no("Quit and return to the desktop? (your progress will not be saved unless you saved it already)"))
        Close();
    else
        show_prime_menu();
}

void LemonadeFrame::show_tablet_menu() {
    set_menu({"Weather", "Shopping", "Banking", "Local events", "Save your progress", "Shut down the tablet"},
             [this](int idx, const std::string& label) { _on_tablet_menu(idx, label); },
             "You activate your tablet computer, " + player.name + ".");
}

void LemonadeFrame::_on_tablet_menu(int, const std::string& label) {
    // One handler serves every one-entry screen below, so each of them returns to the tablet menu.
    const Handler back = [this](int, const std::string&) { show_tablet_menu(); };
    if (label == "Weather") {
        set_menu({"Go back"}, back, "Today's weather will be " + tablet.daily_weather + ".");
    } else if (label == "Shopping") {
        show_shop_menu();
    } else if (label == "Banking") {
        show_bank();
    } else if (label == "Local events") {
        show_events();
    } else if (label == "Save your progress") {
        // The game first, then the settings; only when both are written is the
        // save announced.  The atomic writer leaves an old saved game intact
        // when the new one cannot be written.
        try {
            // A failed game save skips the settings save, so no half-reported state is left.
            save_game(player, tablet);
        } catch (...) {
            error_beep();
            notify("Sorry, your game could not be saved.");
            show_tablet_menu();
            return;
        }
        try {
            // Reached only when the game itself was written, which is why the message below says
            // the game was saved.
            save_settings(player);
        } catch (...) {
            error_beep();
            notify("Your game was saved, but your settings could not be saved.");
            show_tablet_menu();
            return;
        }
        // The save sound plays only after both writes succeed.
        sound->play_sfx("save", 0.8);
        set_menu({"Go back"}, back, "Game saved.");
    } else if (label == "Shut down the tablet") {
        show_prime_menu();
    }
}

void LemonadeFrame::show_bank() {
    // Index 0 of glasses_sold and profits is today and index 1 is the running total, as the
    // wording of each line shows.
    std::vector<std::string> lines{
        "You currently have " + format_cash(player.cash) + " cash to spend.",
        "You have sold " + std::to_string(player.glasses_sold[0]) + " glasses today and " +
            std::to_string(player.glasses_sold[1]) + " overall.",
        "You earned " + format_cash(player.profits[0]) + " today and " + format_cash(player.profits[1]) +
            " overall.",
    };
    // The goal line appears only when a goal is set, so a game without one shows three lines.
    if (player.goal)
        lines.push_back("This is the " + ordinal(player.day) + " day of your enterprise and you are attempting to earn " +
                        format_cash(player.goal->amount) + " in " + std::to_string(player.goal->days) + " days.");
    set_menu({"Go back"}, [this](int, const std::string&) { show_tablet_menu(); }, lines);
}

void LemonadeFrame::show_events() {
    std::vector<std::string> lines;
    // One line per event, place first, then " - " and the description; an empty event list leaves
    // only the "Go back" entry.
    for (const auto& event : tablet.event_list) lines.push_back(event.place + " - " + event.description);
    set_menu({"Go back"}, [this](int, const std::string&) { show_tablet_menu(); }, lines);
}
