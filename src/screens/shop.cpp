// The tablet's shop: the package menus and the shopping cart.
#include "app_frame.h"

void LemonadeFrame::show_shop_menu() {
    notify("This part of the game is still being built.");
    show_tablet_menu();
}
