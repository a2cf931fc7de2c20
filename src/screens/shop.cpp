// The tablet's shop: the package menus and the shopping cart.  Nothing here
// pays or changes the stock; the cart only collects lines for the checkout.
#include <algorithm>

#include "app_frame.h"
#include "cart_text.h"

void LemonadeFrame::show_shop_menu() {
    // One placed order at a time: while it is on its way, its tracking
    // stands in for the shop.
    if (!tablet.orders.empty()) {
        show_order_tracking();
        return;
    }
    // The cart total is only reported here; the cash is not reduced until the checkout.
    std::vector<std::string> lines{
        "You have " + format_cash(player.cash) + " cash on hand.",
        "There are " + format_cash(cart_total(player.cart)) + " worth of items in your shopping cart.",
    };
    // The coupon line is shown only while tablet.sale is set.
    if (tablet.sale) lines.push_back("E-coupon available: " + tablet.sale->text + "!");
    set_menu({"Lemons", "Sugar", "Cups", "Poster board", "Edit your shopping cart", "Proceed to checkout", "Go back"},
             [this](int idx, const std::string& label) { _on_shop_menu(idx, label); }, lines);
}

void LemonadeFrame::_on_shop_menu(int, const std::string& label) {
    struct Entry {
        const char* label;
        const char* item_key;
    };
    // Maps each menu label to the key that shop_item looks up; being static, it is built only
    // once.
    static const Entry key_map[] = {
        {"Lemons", "lemons"},
        {"Sugar", "sugar"},
        {"Cups", "cups"},
        {"Poster board", "poster board"},
    };
    // The four supply labels return early; any other label falls through to the cart, checkout and
    // back entries.
    for (const Entry& entry : key_map) {
        if (label == entry.label) {
            show_shop_packages(entry.item_key);
            return;
        }
    }
    if (label == "Edit your shopping cart")
        show_edit_cart();
    else if (label == "Proceed to checkout")
        show_checkout();
    else if (label == "Go back")
        show_tablet_menu();
}

void LemonadeFrame::show_shop_packages(const std::string& item_key) {
    const ShopItem& item = shop_item(item_key);
    // Kept because the package handler receives only an index and a label, not the item.
    _shop_item_key = item_key;
    // Package labels come first and "Go back" last, so a package's menu index is also its index
    // into prices and quantities.
    std::vector<std::string> entries(item.packages.begin(), item.packages.end());
    entries.push_back("Go back");
    set_menu(entries, [this](int idx, const std::string& label) { _on_pick_package(idx, label); },
             "Select a package to order.");
}

void LemonadeFrame::_on_pick_package(int idx, const std::string& label) {
    // "Go back" is recognised by its text before the index is used.
    if (label == "Go back") {
        show_shop_menu();
        return;
    }
    // Copied: show_shop_packages below overwrites the attribute.
    const std::string item_key = _shop_item_key;
    const ShopItem& item = shop_item(item_key);
    const auto pos = static_cast<std::size_t>(idx);
    if (idx < 0 || pos >= item.prices.size()) return;
    // prices and quantities are read at the same position as the chosen package label.
    double price = item.prices[pos];
    const int size = item.quantities[pos];

    // Today's coupon lowers every package of its item, never below nothing,
    // and is not used up.
    std::vector<std::string> lines{label};
    // Only a coupon for this same item applies: a 2.00 package with a 0.50 discount costs 1.50,
    // and a 3.00 discount brings it to 0.
    if (tablet.sale && tablet.sale->item_key == item_key) {
        price = std::max(0.0, price - tablet.sale->discount);
        lines.push_back("E-coupon applied! Discounted price: " + format_cash(price) + " per unit.");
    }
    narrate(lines);

    const std::optional<long long> packages = ask_int("How many would you like to order?", 1, 999);
    if (!packages) {
        show_shop_packages(item_key);
        return;
    }
    // With 3 packages at 1.50, total is 4.50; with a package size of 12, qty is 36 units.
    const double total = static_cast<double>(*packages) * price;
    const int qty = size * static_cast<int>(*packages);

    // This line alone against the cash; the whole cart is weighed at the checkout.
    if (total > player.cash) {
        error_beep();
        notify("You do not have enough money to place this order.");
        show_shop_menu();
        return;
    }
    if (!ask_yes_no("This will cost " + format_cash(total) + " before shipping. Add this to the shopping cart?")) {
        show_shop_menu();
        return;
    }
    // The cart line keeps the key, the unit count and the total; cash is untouched, which is why
    // the message below reports the same cash as before.
    player.cart.push_back({item_key, qty, total});
    notify("Added to cart. You have " + format_cash(player.cash) + " cash to spend.");
    show_shop_menu();
}

void LemonadeFrame::show_edit_cart() {
    const Handler handler = [this](int idx, const std::string& label) { _on_edit_cart_pick(idx, label); };
    // An empty cart still gets the shared handler, whose "Go back" test returns to the shop.
    if (player.cart.empty()) {
        set_menu({"Go back"}, handler, "There are 0 items in your shopping cart.");
        return;
    }
    std::vector<std::string> entries;
    // Lines are listed in cart order, so a menu index equals a cart index, with "Go back" after
    // the last line.
    for (const CartItem& line : player.cart) entries.push_back(cart_line_text(line));
    entries.push_back("Go back");
    set_menu(entries, handler, "Select an item to remove.");
}

void LemonadeFrame::_on_edit_cart_pick(int idx, const std::string& label) {
    if (label == "Go back") {
        show_shop_menu();
        return;
    }
    if (ask_yes_no("Are you sure you want to remove this item from your shopping cart?")) {
        const auto pos = static_cast<std::size_t>(idx);
        // The index is checked against the cart's size before erasing; reopening the list
        // afterwards renumbers the lines so the indices match the cart again.
        if (idx >= 0 && pos < player.cart.size()) {
            player.cart.erase(player.cart.begin() + idx);
            notify("Item removed.");
        }
    }
    show_edit_cart();
}
