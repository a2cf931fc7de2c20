// The checkout, which pays the shopping cart and places it as one order, and
// the tracking of that order until it arrives.
#include <iterator>

#include "app_frame.h"
#include "cart_text.h"

namespace {

struct ShippingChoice {
    const char* label;
    double ship_cost;
    int ship_days;
    const char* ship_msg;
};

// By the index of the shipping menu's entries.
const ShippingChoice SHIPPING[] = {
    {"Same day shipping - $5", 5.0, 0, "Will be here today!"},
    {"Next day shipping - $3", 3.0, 1, "Will be here tomorrow."},
    {"Two-day shipping - Free", 0.0, 2, "Will be here in 2 days."},
};

}  // namespace

void LemonadeFrame::show_checkout() {
    if (player.cart.empty()) {
        error_beep();
        notify("Your shopping cart is empty!");
        show_shop_menu();
        return;
    }
    const double bill = cart_total(player.cart);
    // Equal to the cash is enough.
    if (bill > player.cash) {
        error_beep();
        notify("You do not have enough money to complete this order.");
        show_shop_menu();
        return;
    }
    _checkout_bill = bill;
    std::vector<std::string> entries;
    for (const ShippingChoice& choice : SHIPPING) entries.push_back(choice.label);
    // No "Go back": the menu is left by choosing how the order comes.
    set_menu(entries, [this](int idx, const std::string& label) { _on_pick_shipping(idx, label); },
             std::vector<std::string>{
                 "You have " + format_cash(player.cash) + " cash to spend.",
                 "There are " + format_cash(bill) + " worth of items in your shopping cart.",
             });
}

void LemonadeFrame::_on_pick_shipping(int idx, const std::string&) {
    if (idx < 0 || static_cast<std::size_t>(idx) >= std::size(SHIPPING)) return;
    const ShippingChoice& choice = SHIPPING[idx];
    const double bill = _checkout_bill;
    const double total = bill + choice.ship_cost;
    if (total > player.cash) {
        error_beep();
        notify("You do not have enough money to complete this order.");
        show_shop_menu();
        return;
    }

    std::vector<std::string> review{"Review your order:"};
    for (const CartItem& line : player.cart) review.push_back(cart_line_text(line));
    review.push_back("Subtotal: " + format_cash(bill));
    review.push_back("Shipping fees: " + format_cash(choice.ship_cost));
    review.push_back("Total: " + format_cash(total));
    narrate(review);
    if (!ask_yes_no("Place order?")) {
        notify("Order canceled.");
        show_shop_menu();
        return;
    }

    player.cash -= total;
    const int arrival_day = player.day + choice.ship_days;
    std::vector<PendingOrder> orders;
    for (const CartItem& line : player.cart) orders.push_back({arrival_day, line.item_key, line.qty, line.cost});
    tablet.orders = std::move(orders);
    player.cart = {};
    sound->play_sfx("money", 0.7);

    // A same-day order is due already and arrives now; the others wait for
    // the end of the day that reaches their arrival day.
    const std::vector<std::string> arrived = tablet.do_delivery(player);
    notify(std::string("Thank you, your order ") + choice.ship_msg);
    if (!arrived.empty()) notify(Narration(arrived).text());
    show_tablet_menu();
}

void LemonadeFrame::show_order_tracking() {
    std::vector<std::string> lines;
    for (const PendingOrder& order : tablet.orders) {
        const int days = order.arrival_day - player.day;
        const std::string when = days == 1 ? "arriving tomorrow." : "arriving in " + std::to_string(days) + " days.";
        lines.push_back("You have a delivery of " + std::to_string(order.qty) + " " + order.item_key + " " + when);
    }
    set_menu({"Go back"}, [this](int, const std::string&) { show_tablet_menu(); }, lines);
}
