// Setting up a new game (name, difficulty, goal) and continuing the saved one.
#include "app_frame.h"

void LemonadeFrame::start_new_game() {
    notify("This part of the game is still being built.");
    show_welcome();
}

void LemonadeFrame::continue_game() {
    notify("This part of the game is still being built.");
    show_welcome();
}
