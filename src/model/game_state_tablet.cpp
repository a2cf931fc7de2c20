// The tablet's day cycle: weather, rain, events, e-coupons, deliveries, the
// roll-over to the next day and the verdict on the goal.
#include <algorithm>

#include "game_state.h"
#include "random_source.h"

// Draws only what is still empty, so a fresh tablet rolls weather (with rain), a sale and an
// event.
Tablet::Tablet() { fill_missing_today(); }

Tablet::Tablet(std::vector<std::string> day_list_, std::string daily_weather_, bool rain_,
               std::optional<ECoupon> sale_, std::vector<LocalEvent> event_list_,
               std::vector<PendingOrder> orders_)
    : day_list(std::move(day_list_)),
      daily_weather(std::move(daily_weather_)),
      rain(rain_),
      sale(std::move(sale_)),
      event_list(std::move(event_list_)),
      orders(std::move(orders_)) {
    // A loaded day keeps its saved values and only empty fields are drawn; a rain flag passed in
    // survives only when the weather is given too, since change_weather sets rain again.
    fill_missing_today();
}

void Tablet::fill_missing_today() {
    // The order weather, sale, event fixes the order of random draws that a scripted source sees.
    if (daily_weather.empty()) change_weather();
    if (!sale) roll_sale();
    if (event_list.empty()) roll_event();
}

void Tablet::change_weather() {
    daily_weather = choice(WEATHER_CHOICES);
    check_rain();
}

void Tablet::check_rain() {
    if (daily_weather == "stormy")
        rain = true;
    else if (daily_weather == "cloudy")
        rain = randrange(1, 100) >= 65;
    else
        rain = false;
}

void Tablet::roll_event() { event_list = {choice(EVENTS)}; }

void Tablet::roll_sale() {
    sale.reset();
    // One draw is always made; 51 to 99, 49 of the 99 values, picks a sale with a second draw.
    if (randrange(1, 100) >= 51) sale = choice(SALE_OPTIONS);
}

void Tablet::clear_sale() { sale.reset(); }

std::vector<std::string> Tablet::do_delivery(Player& player) {
    std::vector<std::string> lines;
    std::vector<PendingOrder> still_to_come;
    for (const PendingOrder& order : orders) {
        // Orders due today or earlier arrive; later ones are kept in their original order.
        if (order.arrival_day > player.day) {
            still_to_come.push_back(order);
            continue;
        }
        // The order is taken off and announced whether or not stock_for finds a count for its key.
        if (int* stock = player.stock_for(order.item_key)) *stock += order.qty;
        lines.push_back("Your order of " + std::to_string(order.qty) + " " + order.item_key +
                        " has arrived.");
    }
    orders = std::move(still_to_come);
    return lines;
}

std::vector<std::string> Tablet::advance_day(Player& player) {
    std::vector<std::string> lines;
    // Rotates the list by one, so a, b, c becomes b, c, a and the front names the new day.
    if (!day_list.empty()) {
        std::string today = day_list.front();
        day_list.erase(day_list.begin());
        day_list.push_back(today);
    }
    player.day += 1;
    roll_event();
    change_weather();
    clear_sale();
    roll_sale();
    // Index 0 holds today's figures and index 1 the running total; today's are folded in, then
    // reset for the new day.
    player.profits[1] += player.profits[0];
    player.profits[0] = 0.0;
    player.glasses_sold[1] += player.glasses_sold[0];
    player.glasses_sold[0] = 0;
    if (player.posters > 1) {
        // 75 to 99 is 25 of the 99 values; k then runs 1 to posters - 1 and lost is k / 3 + 1,
        // e.g. 7 posters with k = 5 lose 2.
        if (randrange(1, 100) >= 75) {
            long long k = randrange(1, player.posters);
            int lost = static_cast<int>(k / 3) + 1;
            player.posters = std::max(0, player.posters - lost);
            lines.push_back(std::to_string(lost) + " of your advertisement " +
                            (lost == 1 ? "poster was" : "posters were") +
                            " lost to weather damage.");
        }
    }
    return lines;
}

std::pair<bool, bool> Tablet::goal_status(const Player& player) const {
    const double amount = player.goal->amount;
    const int days = player.goal->days;
    const double cash = player.cash;
    const double takings = player.profits[1];
    // Winning needs cash of at least the goal and total takings above it; e.g. goal 100, cash 120,
    // takings 100 is not yet won.
    const bool won = cash >= amount && takings > amount;
    // Losing needs the goal's day reached with cash at most the goal and takings below it; in
    // every other case the game goes on.
    const bool finished = won || (player.day >= days && cash <= amount && takings < amount);
    return {finished, won};
}
