// Setting up a new game (name, difficulty, goal) and continuing the saved one.
// The setup has no way back to the start menu: a cancelled name starts the
// game with the default name, and no setup screen has a "Go back" entry.
#include <exception>

#include "app_frame.h"

void LemonadeFrame::start_new_game() {
    const std::optional<std::string> answer = ask_text("What is your name?", player.name);
    Player fresh;
    fresh.name = player_name(answer.value_or(""));
    // The settings last written to the settings file, or their defaults when
    // there is none; those in effect now when it cannot be read.
    _take_saved_settings(fresh);
    player = std::move(fresh);
    tablet = Tablet();

    std::vector<std::string> lines = INTRO;
    lines.push_back("Select the difficulty level.");
    set_menu(DIFFICULTIES, [this](int idx, const std::string& label) { _on_pick_difficulty(idx, label); }, lines);
}

void LemonadeFrame::_on_pick_difficulty(int idx, const std::string&) {
    const int mode = idx + 1;
    player.apply_difficulty(mode);
    std::vector<std::string> entries;
    for (const Goal& goal : GOALS_BY_MODE.at(mode))
        entries.push_back("Earn " + format_cash(goal.amount) + " in " + std::to_string(goal.days) + " days.");
    entries.push_back("Set a custom goal.");
    set_menu(entries, [this](int i, const std::string& label) { _on_pick_goal(i, label); }, "Select your goal.");
}

void LemonadeFrame::_on_pick_goal(int idx, const std::string&) {
    const std::vector<Goal>& goals = GOALS_BY_MODE.at(player.mode);
    if (idx >= 0 && static_cast<std::size_t>(idx) < goals.size()) {
        player.goal = goals[static_cast<std::size_t>(idx)];
        _finish_new_game_setup();
    } else {
        set_custom_goal();
    }
}

void LemonadeFrame::set_custom_goal() {
    // A cancelled question shows this difficulty's goal menu again, with its
    // starting stock and cash.
    const std::optional<double> amount =
        ask_float("How much cash are you trying to earn? Minimum is $100.00", 100.0, 1000000.0);
    if (!amount) {
        _on_pick_difficulty(player.mode - 1, "");
        return;
    }
    const std::optional<long long> days = ask_int("In how many days? Minimum is 15", 15, 3650);
    if (!days) {
        _on_pick_difficulty(player.mode - 1, "");
        return;
    }
    player.goal = Goal{*amount, static_cast<int>(*days)};
    _finish_new_game_setup();
}

void LemonadeFrame::_finish_new_game_setup() {
    std::vector<std::string> lines;
    if (player.cash != 0.0)
        lines.push_back("What luck! Your parents have given you " + format_cash(player.cash) +
                        " to help you get started. You will need this to get supplies.");
    lines.push_back("Good luck, " + player.name + "!");
    sound->play_sfx("confirm2", 0.7);
    set_menu({"Continue"}, [this](int, const std::string&) { show_prime_menu(); }, lines);
}

void LemonadeFrame::continue_game() {
    // The game in memory is replaced only by a whole, loaded game; a failed
    // load leaves it and the saved file as they are.
    std::optional<std::pair<Player, Tablet>> loaded;
    try {
        loaded = load_game();
    } catch (const std::exception&) {
        notify("Sorry, your saved game could not be loaded.");
        show_welcome();
        return;
    }
    // The saved settings replace those in effect; the music keeps its volume
    // and its track until the options set them.
    player = std::move(loaded->first);
    tablet = std::move(loaded->second);
    set_menu({"Continue"}, [this](int, const std::string&) { show_prime_menu(); },
             "Welcome back, " + player.name + "!");
}
