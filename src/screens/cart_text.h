// How the shop and the checkout write the shopping cart.
#pragma once

#include <string>
#include <vector>

#include "game_state.h"

// "lemons x36 - $8.10": the item key as stored, the stock units and the cost.
inline std::string cart_line_text(const CartItem& line) {
    return line.item_key + " x" + std::to_string(line.qty) + " - " + format_cash(line.cost);
}

// The sum of the cart's costs, unrounded; 0 for an empty cart.
inline double cart_total(const std::vector<CartItem>& cart) {
    double total = 0.0;
    for (const CartItem& line : cart) total += line.cost;
    return total;
}
