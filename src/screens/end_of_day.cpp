// The end of the day, and of the game: the roll-over, the next-day screen, the
// game-over screen and the return to the start menu.
#include "app_frame.h"

void LemonadeFrame::end_day() {
    notify("This part of the game is still being built.");
    show_prime_menu();
}
