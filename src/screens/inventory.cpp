// The inventory and the advertising posters.
#include "app_frame.h"

void LemonadeFrame::show_inventory() {
    notify("This part of the game is still being built.");
    show_prime_menu();
}

void LemonadeFrame::show_adverts_menu() {
    notify("This part of the game is still being built.");
    show_prime_menu();
}
