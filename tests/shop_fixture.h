// A window set up for the tablet's shop and checkout: the player's cash,
// stock and cart, today's coupon and the orders are put in place directly,
// then a screen is opened as the player would reach it.
#pragma once

#include "gui_fakes.h"

inline const std::vector<std::string> SHOP_ENTRIES{"Lemons", "Sugar", "Cups", "Poster board",
                                                   "Edit your shopping cart", "Proceed to checkout", "Go back"};
inline const std::vector<std::string> SHIPPING_ENTRIES{"Same day shipping - $5", "Next day shipping - $3",
                                                       "Two-day shipping - Free"};
inline const std::vector<std::string> TABLET_ENTRIES{"Weather", "Shopping", "Banking", "Local events",
                                                     "Save your progress", "Shut down the tablet"};
inline const char* const TABLET_NARRATION = "You activate your tablet computer, Vantrill.";
inline const char* const NOT_ENOUGH_FOR_ORDER = "You do not have enough money to complete this order.";

class ShopTest : public GuiTest {
protected:
    // The window on the tablet menu with a player of this cash and cart, a
    // modest stock, no coupon and no orders unless given.
    void set_up(double cash, std::vector<CartItem> cart = {}, std::optional<ECoupon> coupon = std::nullopt,
                std::vector<PendingOrder> orders = {}) {
        make_frame();
        Player& p = frame->player;
        p = Player();
        p.cash = cash;
        p.lemons = 12;
        p.sugar = 5;
        p.cups = 20;
        p.boards = 2;
        p.day = 4;
        p.cart = std::move(cart);
        frame->tablet.sale = std::move(coupon);
        frame->tablet.orders = std::move(orders);
        frame->show_tablet_menu();
        player_before = frame->player;
        tablet_before = frame->tablet;
        rec.events.clear();
    }

    // set_up, then "Shopping" on the tablet menu.
    void open_shop(double cash, std::vector<CartItem> cart = {}, std::optional<ECoupon> coupon = std::nullopt) {
        set_up(cash, std::move(cart), std::move(coupon));
        activate("Shopping");
        ASSERT_EQ(items(), SHOP_ENTRIES);
        rec.events.clear();
    }

    // The questions and notices, in the order they came.
    std::vector<std::string> dialog_events() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            if (e.rfind("ask ", 0) == 0 || e.rfind("yes/no ", 0) == 0 || e.rfind("notify ", 0) == 0)
                out.push_back(e);
        return out;
    }

    // Activates the entry at this position, for lists with equal labels.
    void activate_at(int idx) {
        frame->menu_list->SetSelection(idx);
        double_click();
    }

    // Whether the shop left everything but the cart as it found it.
    void expect_only_the_cart_changed() const {
        Player expected = player_before;
        expected.cart = frame->player.cart;
        EXPECT_EQ(frame->player, expected);
        EXPECT_EQ(frame->tablet, tablet_before);
    }

    Player player_before;
    Tablet tablet_before;
};
