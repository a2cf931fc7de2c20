// The checkout and the order tracking: what is refused, the review, paying,
// the same-day delivery and the orders that wait for the day's roll-over.
#include <algorithm>
#include <tuple>

#include "shop_fixture.h"

namespace {

// The recorder's entry for the yes/no question that confirms an order; several tests look for it,
// or cut the event list at it.
const char* const PLACE_ORDER = "yes/no Place order?";

}  // namespace

// Adds the two steps that checkout tests repeat to the shop fixture: opening the checkout, and
// moving to the next day.
class Checkout : public ShopTest {
protected:
    // The shop, then "Proceed to checkout".
    void open_checkout(double cash, std::vector<CartItem> cart) {
        open_shop(cash, std::move(cart));
        activate("Proceed to checkout");
    }
    // The next day as the end of the day brings it: the roll-over, then the
    // deliveries that are due.
    std::vector<std::string> roll_over() {
        // The day must advance first, because do_delivery hands over only the orders that are due
        // on the new day, and it returns the arrival lines.
        frame->tablet.advance_day(frame->player);
        return frame->tablet.do_delivery(frame->player);
    }
};

// Both refusals happen on "Proceed to checkout", before any shipping choice. An empty cart is
// refused, and so is 60 lemons at $13.00 plus 10 cups at $0.01: $13.01 against $13.00 cash. Either
// way player, tablet and bill are left untouched.
TEST_F(Checkout, RefusesAnEmptyOrUnaffordableCartBeforeTheShippingMenu) {
    struct Case {
        double cash;
        std::vector<CartItem> cart;
        std::string notice;
    };
    const Case cases[] = {
        {25.0, {}, "Your shopping cart is empty!"},
        {13.0, {{"lemons", 60, 13.0}, {"cups", 10, 0.01}}, NOT_ENOUGH_FOR_ORDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        open_shop(c.cash, c.cart);
        activate("Proceed to checkout");
        // The first event is the activation's own confirm sound, and the error sound follows it.
        EXPECT_EQ(rec.events.at(0), "sfx confirm 0.60");
        EXPECT_EQ(rec.events.at(1), "sfx error 0.70");
        EXPECT_EQ(dialog_events(), std::vector<std::string>{"notify " + c.notice});
        EXPECT_EQ(items(), SHOP_ENTRIES);
        EXPECT_EQ(frame->player, player_before);
        EXPECT_EQ(frame->tablet, tablet_before);
        EXPECT_EQ(frame->_checkout_bill, 0.0);
        // Each case gets a fresh shop: the frame is destroyed and the queued work is run before
        // the next open_shop.
        frame->Destroy();
        run_queued();
    }
}

// The shipping fee is added to the cart before it is checked against cash. For $13.00 against a
// $13.00 cart, same day needs $18 and next day $16, so both are refused and only free shipping
// fits, leaving $0. The $27 cart with $30 cash: $32 is refused, $30 leaves $0, and free leaves $3.
TEST_F(Checkout, ShippingIsChargedOnTopAndMustFitTheCash) {
    const std::vector<CartItem> exact{{"lemons", 60, 13.0}};
    const std::vector<CartItem> cart27{{"lemons", 60, 13.0}, {"cups", 100, 10.0}, {"poster board", 8, 4.0}};
    struct Case {
        double cash;
        const std::vector<CartItem>& cart;
        const char* shipping;
        bool placed;
        double cash_after;
    };
    const Case cases[] = {
        {13.0, exact, "Same day shipping - $5", false, 13.0},
        {13.0, exact, "Next day shipping - $3", false, 13.0},
        {13.0, exact, "Two-day shipping - Free", true, 0.0},
        {30.0, cart27, "Same day shipping - $5", false, 30.0},
        {30.0, cart27, "Next day shipping - $3", true, 0.0},
        {30.0, cart27, "Two-day shipping - Free", true, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(format_cash(c.cash) + " " + c.shipping);
        open_checkout(c.cash, c.cart);
        EXPECT_EQ(items(), SHIPPING_ENTRIES);
        // Both $13.00 cases use the exact cart, so cash alone picks the cart value the narration
        // must show.
        EXPECT_EQ(narration_text(), "You have " + format_cash(c.cash) + " cash to spend.\nThere are " +
                                        format_cash(c.cash == 13.0 ? 13.0 : 27.0) +
                                        " worth of items in your shopping cart.");
        // The queued yes answers "Place order?". In the refused cases that question is never
        // asked.
        dialogs->yes_no_answers = {true};
        rec.events.clear();
        activate(c.shipping);
        EXPECT_EQ(frame->player.cash, c.cash_after);
        if (c.placed) {
            EXPECT_EQ(dialog_events().at(0), PLACE_ORDER);
            EXPECT_TRUE(frame->player.cart.empty());
            EXPECT_EQ(items(), TABLET_ENTRIES);
        } else {
            // The events were cleared just before the activation, so index 0 is its confirm sound
            // and index 1 is the refusal.
            EXPECT_EQ(rec.events.at(1), "sfx error 0.70");
            EXPECT_EQ(dialog_events(), std::vector<std::string>{std::string("notify ") + NOT_ENOUGH_FOR_ORDER});
            EXPECT_EQ(items(), SHOP_ENTRIES);
            EXPECT_EQ(frame->player, player_before);
            EXPECT_EQ(frame->tablet, tablet_before);
        }
        frame->Destroy();
        run_queued();
    }
}

TEST_F(Checkout, ReviewIsNarratedAndNoKeepsTheCart) {
    const std::vector<CartItem> cart{{"lemons", 36, 8.1}, {"poster board", 20, 4.9}};
    struct Case {
        const char* shipping;
        std::string review;
    };
    const Case cases[] = {
        {"Next day shipping - $3",
         "Review your order:\nlemons x36 - $8.10\nposter board x20 - $4.90\nSubtotal: $13.00\n"
         "Shipping fees: $3.00\nTotal: $16.00"},
        {"Two-day shipping - Free",
         "Review your order:\nlemons x36 - $8.10\nposter board x20 - $4.90\nSubtotal: $13.00\n"
         "Shipping fees: $0.00\nTotal: $13.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shipping);
        open_checkout(20.0, cart);
        dialogs->yes_no_answers = {false};
        std::string shown_when_asked;
        // The narration is captured at the moment the question is recorded, which proves the
        // review is on screen while the player decides.
        rec.on_event = [&](const std::string& e) {
            if (e == PLACE_ORDER) shown_when_asked = narration_text();
        };
        rec.events.clear();
        activate(c.shipping);
        rec.on_event = nullptr;
        EXPECT_EQ(shown_when_asked, c.review);
        EXPECT_EQ(dialog_events(), (std::vector<std::string>{PLACE_ORDER, "notify Order canceled."}));
        EXPECT_TRUE(rec.starting_with("sfx money").empty());
        EXPECT_EQ(items(), SHOP_ENTRIES);
        EXPECT_EQ(frame->player, player_before);
        EXPECT_EQ(frame->tablet, tablet_before);

        // The kept cart is summed afresh at the next checkout.
        frame->player.cart.push_back({"sugar", 1, 2.5});
        activate("Proceed to checkout");
        EXPECT_EQ(narration_text(),
                  "You have $20.00 cash to spend.\nThere are $15.50 worth of items in your shopping cart.");
        EXPECT_DOUBLE_EQ(frame->_checkout_bill, 15.5);
        frame->Destroy();
        run_queued();
    }
}

TEST_F(Checkout, SameDayOrderIsPaidAndArrivesAtOnce) {
    open_checkout(25.0, {{"lemons", 36, 8.1}, {"sugar", 5, 4.99}, {"poster board", 10, 3.0}});
    dialogs->yes_no_answers = {true};
    rec.events.clear();
    activate("Same day shipping - $5");

    // Only the events after the question are compared. Their order is the money sound, the thanks
    // (said, then shown), the arrivals and the tablet menu.
    const auto asked = std::find(rec.events.begin(), rec.events.end(), PLACE_ORDER);
    ASSERT_NE(asked, rec.events.end());
    const std::string thanks = "Thank you, your order Will be here today!";
    const std::string arrived =
        "Your order of 36 lemons has arrived.\nYour order of 5 sugar has arrived.\n"
        "Your order of 10 poster board has arrived.";
    EXPECT_EQ(std::vector<std::string>(asked + 1, rec.events.end()),
              (std::vector<std::string>{"sfx money 0.70", "say " + thanks, "notify " + thanks, "say " + arrived,
                                        "notify " + arrived, std::string("say ") + TABLET_NARRATION,
                                        "sfx menu_appear 0.50"}));
    EXPECT_EQ(items(), TABLET_ENTRIES);
    // Cart total $8.10 + $4.99 + $3.00 = $16.09, plus the $5 fee, comes to $21.09, so $25.00
    // leaves $3.91, as the status bar shows.
    EXPECT_DOUBLE_EQ(frame->player.cash, 25.0 - 16.09 - 5.0);
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $3.91");
    EXPECT_EQ(frame->player.lemons, 12 + 36);
    EXPECT_EQ(frame->player.sugar, 5 + 5);
    EXPECT_EQ(frame->player.cups, 20);
    EXPECT_EQ(frame->player.boards, 2 + 10);
    EXPECT_TRUE(frame->player.cart.empty());
    EXPECT_TRUE(frame->tablet.orders.empty());

    activate("Shopping");
    EXPECT_EQ(items(), SHOP_ENTRIES);
    EXPECT_EQ(narration_text(), "You have $3.91 cash on hand.\nThere are $0.00 worth of items in your shopping cart.");
}

// An order placed on day 4 arrives on day 4 + days. Until then "Shopping" shows only the tracking
// text and "Go back", and each roll-over brings the countdown one day closer.
TEST_F(Checkout, LaterOrdersAreTrackedUntilTheRollOverThatBringsThem) {
    struct Case {
        const char* shipping;
        double fee;
        int days;
        std::string thanks;
        std::vector<std::string> tracking;  // one narration per day before arrival
    };
    const std::string lines_tomorrow =
        "You have a delivery of 36 lemons arriving tomorrow.\n"
        "You have a delivery of 10 poster board arriving tomorrow.";
    const Case cases[] = {
        {"Next day shipping - $3", 3.0, 1, "Thank you, your order Will be here tomorrow.", {lines_tomorrow}},
        {"Two-day shipping - Free", 0.0, 2, "Thank you, your order Will be here in 2 days.",
         {"You have a delivery of 36 lemons arriving in 2 days.\n"
          "You have a delivery of 10 poster board arriving in 2 days.",
          lines_tomorrow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shipping);
        open_checkout(25.0, {{"lemons", 36, 8.1}, {"poster board", 10, 3.0}});
        dialogs->yes_no_answers = {true};
        rec.events.clear();
        activate(c.shipping);
        EXPECT_EQ(dialog_events(), (std::vector<std::string>{PLACE_ORDER, "notify " + c.thanks}));
        EXPECT_EQ(rec.starting_with("sfx money"), std::vector<std::string>{"sfx money 0.70"});
        EXPECT_EQ(items(), TABLET_ENTRIES);
        // The cart is $8.10 + $3.00 = $11.10, plus the fee; stock stays as before until the
        // delivery comes.
        EXPECT_DOUBLE_EQ(frame->player.cash, 25.0 - 11.1 - c.fee);
        EXPECT_TRUE(frame->player.cart.empty());
        EXPECT_EQ(frame->player.lemons, 12);
        EXPECT_EQ(frame->player.boards, 2);
        const int arrival = 4 + c.days;
        EXPECT_EQ(frame->tablet.orders,
                  (std::vector<PendingOrder>{{arrival, "lemons", 36, 8.1}, {arrival, "poster board", 10, 3.0}}));

        for (const std::string& tracking : c.tracking) {
            activate("Shopping");
            EXPECT_EQ(narration_text(), tracking);
            EXPECT_EQ(items(), std::vector<std::string>{"Go back"});
            activate("Go back");
            EXPECT_EQ(items(), TABLET_ENTRIES);
            const std::vector<std::string> arrived = roll_over();
            // Only the days before arrival must bring nothing; the arrival day's lines are checked
            // through the stock totals below.
            if (frame->player.day < arrival) {
                EXPECT_TRUE(arrived.empty());
            }
        }
        EXPECT_EQ(frame->player.day, arrival);
        EXPECT_TRUE(frame->tablet.orders.empty());
        EXPECT_EQ(frame->player.lemons, 12 + 36);
        EXPECT_EQ(frame->player.boards, 2 + 10);
        activate("Shopping");
        EXPECT_EQ(items(), SHOP_ENTRIES);
        frame->Destroy();
        run_queued();
    }
}

TEST_F(Checkout, PendingOrderSurvivesSavingAndLoading) {
    open_checkout(25.0, {{"lemons", 36, 8.1}});
    dialogs->yes_no_answers = {true};
    activate("Next day shipping - $3");
    activate("Save your progress");
    EXPECT_EQ(narration_text(), "Game saved.");

    // A new window, as at the next start, continuing the saved game.
    frame->Destroy();
    run_queued();
    make_frame();
    // load_game returns the saved player and tablet as a pair, which replace the new frame's own
    // before the tablet menu is shown.
    std::tie(frame->player, frame->tablet) = load_game();
    frame->show_tablet_menu();
    activate("Shopping");
    EXPECT_EQ(narration_text(), "You have a delivery of 36 lemons arriving tomorrow.");
    EXPECT_EQ(frame->tablet.orders, (std::vector<PendingOrder>{{5, "lemons", 36, 8.1}}));
    EXPECT_DOUBLE_EQ(frame->player.cash, 25.0 - 8.1 - 3.0);
}
