// The tablet's shop: the shop menu, the package menus and the shopping cart.
// Only the cart may change here; cash, stock, the coupon and the orders stay.
#include "shop_fixture.h"

namespace {

// Asked for every package; the quantity must be from 1 to 999.
const char* const HOW_MANY = "ask How many would you like to order? (enter a whole number from 1 to 999)";
// One dollar off each sugar package; the other tests use it to show the discount applies only to
// its own item.
const ECoupon SUGAR_COUPON{"$1 discount on sugar", 1.00, "sugar"};

// The sugar package menu, used to tell whether a flow stayed on that menu.
const std::vector<std::string> SUGAR_ENTRIES{"One pound of sugar for $2.50", "Five pounds of sugar for $4.99",
                                             "Ten pounds of sugar for $9.55", "Go back"};

}  // namespace

using Shop = ShopTest;

// The shop narration gives the cash and the cart total (8.10 + 17.10 = 25.20), and adds the coupon
// line only on a day with a coupon. Going back must reach the tablet with the cart as it was.
TEST_F(Shop, MenuShowsTheCashTheCartTotalAndTodaysCoupon) {
    struct Case {
        double cash;
        std::vector<CartItem> cart;
        std::optional<ECoupon> coupon;
        std::string narration;
    };
    const Case cases[] = {
        {25.0, {}, std::nullopt,
         "You have $25.00 cash on hand.\nThere are $0.00 worth of items in your shopping cart."},
        {12.5, {{"lemons", 36, 8.1}, {"sugar", 20, 17.1}}, SUGAR_COUPON,
         "You have $12.50 cash on hand.\nThere are $25.20 worth of items in your shopping cart.\n"
         "E-coupon available: $1 discount on sugar!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narration);
        open_shop(c.cash, c.cart, c.coupon);
        EXPECT_EQ(narration_text(), c.narration);
        EXPECT_EQ(frame->menu_list->GetSelection(), 0);
        activate("Go back");
        EXPECT_EQ(items(), TABLET_ENTRIES);
        expect_only_the_cart_changed();
        EXPECT_EQ(frame->player.cart, c.cart);
        frame->Destroy();
        run_queued();
    }
}

// Each case adds one package line. Sugar at 9.55 less 1.00 is 8.55, and 2 of them make $17.10 for
// 20 pounds. The sugar coupon leaves lemons at 8.10 × 2 = $16.20. A $3 coupon on a $2.00 package
// costs $0.00 even with no cash. A line costing exactly the cash is accepted. 999 packages of 100
// cups make 99900 cups for $9990.00.
TEST_F(Shop, AddsOneLinePricedWithTodaysCoupon) {
    struct Case {
        const char* what;
        double cash;
        std::optional<ECoupon> coupon;
        const char* item;
        const char* package;
        const char* packages;
        std::string narration;  // shown while the quantity is asked
        const char* cost;
        CartItem line;
    };
    const Case cases[] = {
        {"the sugar coupon", 25.0, SUGAR_COUPON, "Sugar", "Ten pounds of sugar for $9.55", "2",
         "Ten pounds of sugar for $9.55\nE-coupon applied! Discounted price: $8.55 per unit.", "$17.10",
         {"sugar", 20, 17.1}},
        {"a coupon for another item", 25.0, SUGAR_COUPON, "Lemons", "Three dozen lemons for $8.10", "2",
         "Three dozen lemons for $8.10", "$16.20", {"lemons", 72, 16.2}},
        {"a coupon worth more than the package, with no cash", 0.0,
         ECoupon{"$3 off poster board", 3.0, "poster board"}, "Poster board", "Four sheets of poster board for $2.00",
         "5", "Four sheets of poster board for $2.00\nE-coupon applied! Discounted price: $0.00 per unit.", "$0.00",
         {"poster board", 20, 0.0}},
        {"a line costing all the cash", 13.0, std::nullopt, "Lemons", "Five dozen lemons for $13.00", "1",
         "Five dozen lemons for $13.00", "$13.00", {"lemons", 60, 13.0}},
        {"cups, as many packages as allowed", 9990.0, std::nullopt, "Cups", "One hundred disposable cups for $10.00",
         "999", "One hundred disposable cups for $10.00", "$9990.00", {"cups", 99900, 9990.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_shop(c.cash, {}, c.coupon);
        activate(c.item);
        EXPECT_EQ(narration_text(), "Select a package to order.");
        ASSERT_EQ(items().size(), 4u);
        EXPECT_EQ(items().back(), "Go back");

        // A single text answer holds the package count, as a string.
        dialogs->text_answers = {c.packages};
        dialogs->yes_no_answers = {true};
        std::string shown_when_asked;
        // The narration is captured at the moment the quantity is asked, because after the line is
        // added the screen is already back on the shop menu.
        rec.on_event = [&](const std::string& e) {
            if (e.rfind("ask ", 0) == 0) shown_when_asked = narration_text();
        };
        rec.events.clear();
        activate(c.package);
        // The hook is cleared so that later events cannot write to the local, which goes out of
        // scope after this loop turn.
        rec.on_event = nullptr;

        EXPECT_EQ(shown_when_asked, c.narration);
        const std::string cash = format_cash(c.cash);
        EXPECT_EQ(dialog_events(),
                  (std::vector<std::string>{
                      HOW_MANY, std::string("yes/no This will cost ") + c.cost +
                                    " before shipping. Add this to the shopping cart?",
                      "notify Added to cart. You have " + cash + " cash to spend."}));
        EXPECT_EQ(frame->player.cart, std::vector<CartItem>{c.line});
        EXPECT_EQ(items(), SHOP_ENTRIES);
        EXPECT_NE(narration_text().find(std::string("There are ") + c.cost + " worth of items"), std::string::npos);
        EXPECT_TRUE(rec.starting_with("sfx error").empty());
        expect_only_the_cart_changed();
        frame->Destroy();
        run_queued();
    }
}

// Each $13.00 line is checked alone against $25.00, so both are accepted, even though the cart
// totals $26.00. Checkout then refuses with the error sound and keeps both lines.
TEST_F(Shop, EachLineIsWeighedAloneSoTheCartCanOutgrowTheCash) {
    open_shop(25.0);
    for (int i = 0; i < 2; ++i) {
        activate("Lemons");
        dialogs->text_answers = {"1"};
        dialogs->yes_no_answers = {true};
        activate("Five dozen lemons for $13.00");
    }
    // Equal lines stay apart.
    EXPECT_EQ(frame->player.cart, (std::vector<CartItem>{{"lemons", 60, 13.0}, {"lemons", 60, 13.0}}));
    EXPECT_EQ(narration_text(),
              "You have $25.00 cash on hand.\nThere are $26.00 worth of items in your shopping cart.");
    EXPECT_TRUE(rec.starting_with("sfx error").empty());

    rec.events.clear();
    activate("Proceed to checkout");
    EXPECT_EQ(rec.events.at(1), "sfx error 0.70");
    EXPECT_EQ(dialog_events(), std::vector<std::string>{std::string("notify ") + NOT_ENOUGH_FOR_ORDER});
    EXPECT_EQ(items(), SHOP_ENTRIES);
    EXPECT_EQ(frame->player.cart.size(), 2u);
    expect_only_the_cart_changed();
}

// Three ways to leave a package without a line. Cancelling the quantity stays on the sugar menu.
// Answering no returns to the shop menu. With $9.54 against a $9.55 line, the order is refused
// with the error sound before any confirmation.
TEST_F(Shop, LeavingThePackageWithoutALine) {
    struct Case {
        const char* what;
        double cash;
        std::optional<std::string> packages;
        std::deque<bool> add;
        std::vector<std::string> dialogs;
        bool error_sound;
        std::vector<std::string> screen;
    };
    const Case cases[] = {
        {"cancel on the quantity: the same package menu", 25.0, std::nullopt, {}, {HOW_MANY}, false, SUGAR_ENTRIES},
        {"no to adding: the shop menu", 25.0, "1", {false},
         {HOW_MANY, "yes/no This will cost $9.55 before shipping. Add this to the shopping cart?"}, false,
         SHOP_ENTRIES},
        {"a line dearer than the cash: refused", 9.54, "1", {},
         {HOW_MANY, "notify You do not have enough money to place this order."}, true, SHOP_ENTRIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_shop(c.cash);
        activate("Sugar");
        dialogs->text_answers = {c.packages};
        dialogs->yes_no_answers = c.add;
        rec.events.clear();
        activate("Ten pounds of sugar for $9.55");
        EXPECT_EQ(dialog_events(), c.dialogs);
        EXPECT_EQ(rec.starting_with("sfx error").size(), c.error_sound ? 1u : 0u);
        EXPECT_EQ(items(), c.screen);
        EXPECT_TRUE(frame->player.cart.empty());
        expect_only_the_cart_changed();
        // Still on the sugar menu, a further order must be priced as sugar: one pound for $2.50.
        if (c.screen == SUGAR_ENTRIES) {
            EXPECT_EQ(narration_text(), "Select a package to order.");
            // Still the sugar menu: its packages are priced as sugar.
            dialogs->text_answers = {"1"};
            dialogs->yes_no_answers = {true};
            activate("One pound of sugar for $2.50");
            EXPECT_EQ(frame->player.cart, (std::vector<CartItem>{{"sugar", 1, 2.5}}));
        }
        frame->Destroy();
        run_queued();
    }
}

// Choosing a line only asks. The line goes only after yes, the menu is rebuilt with the other
// lines in their order, and removing every line leaves only Go back, with a zero-items narration.
TEST_F(Shop, CartRemovesTheChosenLineOnlyAfterYes) {
    const std::vector<CartItem> cart{{"lemons", 36, 8.1}, {"sugar", 5, 4.99}, {"poster board", 10, 3.0}};
    open_shop(25.0, cart);
    activate("Edit your shopping cart");
    EXPECT_EQ(narration_text(), "Select an item to remove.");
    EXPECT_EQ(items(), (std::vector<std::string>{"lemons x36 - $8.10", "sugar x5 - $4.99", "poster board x10 - $3.00",
                                                 "Go back"}));
    const std::string question = "yes/no Are you sure you want to remove this item from your shopping cart?";

    dialogs->yes_no_answers = {false};
    rec.events.clear();
    activate("sugar x5 - $4.99");
    EXPECT_EQ(dialog_events(), std::vector<std::string>{question});
    EXPECT_EQ(frame->player.cart, cart);
    EXPECT_EQ(items().size(), 4u);

    dialogs->yes_no_answers = {true};
    rec.events.clear();
    activate("sugar x5 - $4.99");
    EXPECT_EQ(dialog_events(), (std::vector<std::string>{question, "notify Item removed."}));
    EXPECT_EQ(frame->player.cart, (std::vector<CartItem>{cart[0], cart[2]}));
    EXPECT_EQ(items(), (std::vector<std::string>{"lemons x36 - $8.10", "poster board x10 - $3.00", "Go back"}));
    EXPECT_EQ(narration_text(), "Select an item to remove.");

    dialogs->yes_no_answers = {true, true};
    activate_at(1);
    activate_at(0);
    EXPECT_TRUE(frame->player.cart.empty());
    EXPECT_EQ(narration_text(), "There are 0 items in your shopping cart.");
    EXPECT_EQ(items(), std::vector<std::string>{"Go back"});

    activate("Go back");
    EXPECT_EQ(items(), SHOP_ENTRIES);
    EXPECT_EQ(narration_text(), "You have $25.00 cash on hand.\nThere are $0.00 worth of items in your shopping cart.");
    expect_only_the_cart_changed();
}

// Escape goes one screen back, except on the shipping menu, where it does nothing at all. In every
// case it plays no confirm sound and leaves the cart as it was.
TEST_F(Shop, EscapeGoesOneScreenBackSilently) {
    struct Case {
        const char* screen;
        std::vector<CartItem> cart;
        std::vector<std::string> entries_before;    // activated from the shop menu
        std::function<void(LemonadeFrame&)> open;  // then this, when given
        std::vector<std::string> screen_after;      // empty: nothing happens
    };
    const std::vector<CartItem> cart{{"cups", 50, 5.65}};
    const Case cases[] = {
        {"shop menu", {}, {}, nullptr, TABLET_ENTRIES},
        {"package menu", {}, {"Cups"}, nullptr, SHOP_ENTRIES},
        {"cart with a line", cart, {"Edit your shopping cart"}, nullptr, SHOP_ENTRIES},
        {"empty cart", {}, {"Edit your shopping cart"}, nullptr, SHOP_ENTRIES},
        {"shipping menu", cart, {"Proceed to checkout"}, nullptr, {}},
        {"order tracking", {}, {}, [](LemonadeFrame& f) {
             // With an order pending, the shop menu is shown afresh before Escape is pressed.
             f.tablet.orders = {{5, "cups", 50, 5.65}};
             f.show_shop_menu();
         }, TABLET_ENTRIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        open_shop(25.0, c.cart);
        for (const auto& entry : c.entries_before) activate(entry);
        if (c.open) c.open(*frame);
        const std::vector<std::string> before = items();
        const std::string narration_before = narration_text();
        rec.events.clear();
        press(WXK_ESCAPE);
        EXPECT_TRUE(rec.starting_with("sfx confirm").empty());
        if (c.screen_after.empty()) {
            EXPECT_TRUE(rec.events.empty());
            EXPECT_EQ(items(), before);
            EXPECT_EQ(narration_text(), narration_before);
        } else {
            EXPECT_EQ(items(), c.screen_after);
        }
        if (c.screen_after == TABLET_ENTRIES) {
            EXPECT_EQ(narration_text(), TABLET_NARRATION);
        }
        EXPECT_EQ(frame->player.cart, c.cart);
        frame->Destroy();
        run_queued();
    }
}
