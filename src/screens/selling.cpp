// Selling lemonade: the supply check, the place, the recipe and price, the day's result.
#include <cctype>

#include "app_frame.h"

namespace {

std::string lower_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void LemonadeFrame::start_sell_lemonade() {
    const int lemons = player.lemons;
    const int cups = player.cups;
    const int sugar = player.sugar;
    if (cups <= 0 || sugar <= 0 || lemons <= 0) {
        error_beep();
        notify("You do not have enough supplies to make lemonade.");
        show_prime_menu();
        return;
    }
    // The place menu has no way back: once past the supply check the player
    // leaves it only by selling.
    set_menu(PLACES, [this](int idx, const std::string& label) { _on_pick_location(idx, label); },
             std::vector<std::string>{
                 "You have " + std::to_string(lemons) + " lemons, " + std::to_string(sugar * 3) +
                     " cups worth of sugar and " + std::to_string(cups) + " disposable cups.",
                 "You have unlimited water and ice thanks to the holding tank and built-in ice machine!",
                 "Where in town do you wish to do business today?",
             });
}

void LemonadeFrame::_on_pick_location(int, const std::string& label) {
    // The place is kept at once, even when a question below is cancelled.
    _sell_location = label;
    narrate("You chose to sell lemonade " + lower_case(label) + ".");

    const auto lemons = ask_int("How many lemons will you use per gallon of lemonade?", 1, player.lemons);
    if (!lemons) {
        start_sell_lemonade();
        return;
    }
    const auto sugar = ask_int("How many cups of sugar will you use per gallon of lemonade?", 1,
                               static_cast<long long>(player.sugar) * 3);
    if (!sugar) {
        start_sell_lemonade();
        return;
    }
    // The price is kept as typed, not cut to whole cents.
    const auto price = ask_float("How much will you charge per glass?", 0.05, 2.0);
    if (!price) {
        start_sell_lemonade();
        return;
    }
    if (!ask_yes_no("Are you sure you want to sell lemonade at " + format_cash(*price) + " a glass?")) {
        start_sell_lemonade();
        return;
    }
    _sell_lemons = static_cast<int>(*lemons);
    _sell_sugar = static_cast<int>(*sugar);
    _sell_price = *price;
    notify("Ok " + player.name + ", it's time to sell some lemonade!");
    sound->play_random_music();
    _run_sale();
}

void LemonadeFrame::_run_sale() {
    // The rain that sounds here is the rain that keeps the customers away.
    if (tablet.rain) sound->play_sfx("thunder", 0.6);
    auto [lines, summary] =
        simulate_sales_day(player, tablet, _sell_location, _sell_lemons, _sell_sugar, _sell_price);
    const std::vector<std::string> report = build_sale_report(player, tablet, _sell_location, _sell_price, summary);

    std::vector<std::string> shown;
    if (summary.rained_out || verbose_sales) {
        shown = std::move(lines);
        shown.emplace_back();
    }
    shown.insert(shown.end(), report.begin(), report.end());

    if (summary.sold != 0 || summary.bonus_customers != 0) sound->play_sfx("money", 0.6);
    set_menu({"Continue"}, [this](int, const std::string&) { show_prime_menu(); }, shown);
}
