// Selling lemonade: the supply check, the place, the recipe and price, the day's result.
#include "app_frame.h"

void LemonadeFrame::start_sell_lemonade() {
    notify("This part of the game is still being built.");
    show_prime_menu();
}
