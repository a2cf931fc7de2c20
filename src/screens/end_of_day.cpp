// The end of the day, and of the game: the roll-over, the next-day screen, the
// game-over screen and the return to the start menu.
#include <algorithm>

#include "app_frame.h"

void LemonadeFrame::end_day() {
    player.lemons = std::max(0, player.lemons);
    player.sugar = std::max(0, player.sugar);
    player.cups = std::max(0, player.cups);
    player.boards = std::max(0, player.boards);

    std::vector<std::string> lines{"The day comes to a close and a new day begins."};
    // Deliveries are made against the new day's number, so the roll-over comes first.
    for (auto& line : tablet.advance_day(player)) lines.push_back(std::move(line));
    for (auto& line : tablet.do_delivery(player)) lines.push_back(std::move(line));

    if (player.goal) {
        const auto [finished, won] = tablet.goal_status(player);
        if (finished) {
            _show_game_over(won);
            return;
        }
    }
    sound->play_random_music();
    set_menu({"Continue"}, [this](int, const std::string&) { show_prime_menu(); }, lines);
}

void LemonadeFrame::_show_game_over(bool won) {
    sound->stop_music();
    sound->play_sfx(won ? "win" : "lose", 0.8);

    const std::string goal_cash = format_cash(player.goal->amount);
    const std::string goal_days = std::to_string(player.goal->days);
    std::vector<std::string> lines;
    if (won) {
        lines.push_back("Congratulations to you, " + player.name + "!");
        lines.push_back("You met your goal of earning " + goal_cash + " in " + goal_days + " days!");
        // The day counter has already moved on to the day after the last one played.
        lines.push_back("It took you " + std::to_string(player.day) + " days to achieve your goal.");
    } else {
        lines.push_back("Tough luck, " + player.name + "!");
        lines.push_back("You failed to meet your goal of earning " + goal_cash + " in " + goal_days + " days.");
    }
    lines.push_back("Here's what you did this game:");
    lines.push_back("You had " + format_cash(player.cash) + " on hand.");
    lines.push_back("You made " + format_cash(player.profits[1]) + " selling lemonade.");
    lines.push_back("You sold " + std::to_string(player.glasses_sold[1]) + " glasses of lemonade.");
    if (won && player.mode != 3) lines.push_back("Try again on a higher difficulty level for a greater challenge.");

    // A finished game is not left behind to be continued.  When its file
    // cannot be removed the result is still shown first, then the player is
    // told; when there was nothing to remove (the data folder could not even
    // be made, so nothing was ever saved) nothing is said.
    bool removed = true;
    try {
        delete_saved_game();
    } catch (...) {
        removed = !saved_game_may_remain();
    }
    set_menu({"Continue"}, [this](int idx, const std::string& label) { restart(idx, label); }, lines);
    if (!removed) {
        error_beep();
        notify("Your finished game could not be removed from the saved games.");
    }
}

void LemonadeFrame::restart(int, const std::string&) {
    Player fresh;
    // An unreadable settings file: the settings in effect carry over.
    _take_saved_settings(fresh);
    player = std::move(fresh);
    tablet = Tablet();
    sound->play_random_music();
    show_welcome();
}
