// The inventory and the advertising posters.
#include <array>

#include "app_frame.h"

namespace {

// What each supply is for, in the order the inventory lists them.
const std::array<const char*, 4> EXPLANATIONS = {
    "Lemons are the prime ingredient in lemonade. Add too many lemons to the mix and it will taste too sour. "
    "Add too little and your lemonade will taste weak.",
    "Sugar adds the sweetness factor to lemonade. Too much sugar will over-power the taste of lemons, and "
    "adding too little sugar will make the lemonade taste sour.",
    "You need these to serve lemonade. Drinks are often served in cups.",
    "Blank posters are needed to make advertising signs. Advertising helps attract customers to your business.",
};

}  // namespace

void LemonadeFrame::show_inventory() {
    // The four supply entries sit at indices 0 to 3, the same order as EXPLANATIONS, and "Go back"
    // is index 4. Sugar is counted at three cups per bag: 2 bags show "about 6 cups worth", the
    // same factor the selling screen uses for its sugar limit.
    set_menu({"Lemons: " + std::to_string(player.lemons),
              "Bags of sugar: " + std::to_string(player.sugar) + " (about " + std::to_string(player.sugar * 3) +
                  " cups worth)",
              "Disposable cups: " + std::to_string(player.cups),
              "Blank poster board: " + std::to_string(player.boards), "Go back"},
             [this](int idx, const std::string& label) { _on_inventory_pick(idx, label); },
             "You have the following items in your inventory:");
}

void LemonadeFrame::_on_inventory_pick(int idx, const std::string&) {
    // Indices 0 to 3 open that supply's explanation; any other index, "Go back" at 4 included,
    // returns to the main menu.
    if (idx >= 0 && idx < static_cast<int>(EXPLANATIONS.size()))
        set_menu({"Go back"}, [this](int, const std::string&) { show_inventory(); },
                 EXPLANATIONS[static_cast<std::size_t>(idx)]);
    else
        show_prime_menu();
}

void LemonadeFrame::show_adverts_menu() {
    // No narration: the box keeps what the screen before it said.
    set_menu({"Check how many advertising posters I have out now", "Put out more advertising posters", "Go back"},
             [this](int idx, const std::string& label) { _on_adverts_menu(idx, label); });
}

void LemonadeFrame::_on_adverts_menu(int, const std::string& label) {
    const Handler back = [this](int, const std::string&) { show_adverts_menu(); };
    // rfind with a start position of 0 only matches at the front, so this tests whether the label
    // begins with "Check".
    if (label.rfind("Check", 0) == 0) {
        const int posters = player.posters;
        std::vector<std::string> lines{"You have placed " + std::to_string(posters) +
                                       " posters around the neighborhood."};
        if (posters > 0)
            lines.push_back("You think this will help you bring in anywhere from " + std::to_string(posters) +
                            " to " + std::to_string(posters * 3) + " additional customers.");
        set_menu({"Go back"}, back, lines);
    } else if (label.rfind("Put out", 0) == 0) {
        // With no boards the player hears a beep and stays in the advertising menu; the day does
        // not end.
        if (player.boards < 1) {
            error_beep();
            set_menu({"Go back"}, back, "You do not have any poster boards.");
            return;
        }
        narrate("You have enough poster boards to make " + std::to_string(player.boards) + " advertising posters.");
        // The bounds 1 to player.boards keep boards from going negative; a cancelled question
        // returns nothing and reopens the menu.
        const auto number = ask_int("How many advertising posters do you wish to make and set up?", 1, player.boards);
        if (!number) {
            show_adverts_menu();
            return;
        }
        // The answer cannot exceed player.boards, so it fits an int.
        const int made = static_cast<int>(*number);
        player.boards -= made;
        player.posters += made;
        notify("You made " + std::to_string(made) +
               " advertising posters and spent the day hanging them around town. The day comes to a close.");
        // Hanging posters uses up the day: end_day runs the roll-over at once, so no lemonade is
        // sold on that day.
        end_day();
    } else {
        show_prime_menu();
    }
}
