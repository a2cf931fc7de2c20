// Scripts for the draws of whole moments of a game: a new tablet, the
// roll-over to the next day, and a selling day's crowd and turns.  Each
// helper appends to a ScriptedRandom in the order the rules draw.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "game_state.h"
#include "scripted_random.h"

namespace game_draws {

inline std::size_t weather_index(const std::string& weather) {
    const auto it = std::find(WEATHER_CHOICES.begin(), WEATHER_CHOICES.end(), weather);
    if (it == WEATHER_CHOICES.end()) ADD_FAILURE() << "no such weather: " << weather;
    return static_cast<std::size_t>(it - WEATHER_CHOICES.begin());
}

// The weather pick, with the rain chance a cloudy day adds (always dry here).
inline void weather(ScriptedRandom& r, const std::string& word) {
    r.pick(WEATHER_CHOICES.size(), weather_index(word));
    if (word == "cloudy") r.chance(1);
}

// A new Tablet: the weather, no e-coupon, and EVENTS[event].
inline void new_tablet(ScriptedRandom& r, const std::string& word = "sunny", std::size_t event = 1) {
    weather(r, word);
    r.chance(1);
    r.pick(EVENTS.size(), event);
}

// The roll-over to the next day: EVENTS[event], the weather, no e-coupon and,
// while two or more posters are out, the damage chance.  damage_k (1 to
// posters - 1) makes the weather strike; 0 spares the posters.
inline void roll_over(ScriptedRandom& r, int posters, const std::string& word = "sunny", std::size_t event = 1,
                      long long damage_k = 0) {
    r.pick(EVENTS.size(), event);
    weather(r, word);
    r.chance(1);
    if (posters > 1) {
        if (damage_k > 0)
            r.chance(75).range(1, posters, damage_k);
        else
            r.chance(1);
    }
}

// A dry day's set-up with no hot weather and no event at the place: base
// customers (5 to 14) and, with posters out, their bonus.  The crowd is
// base + advert_bonus + 1.
inline void crowd(ScriptedRandom& r, int base, int posters = 0, int advert_bonus = 0) {
    r.range(5, 15, base);
    if (posters != 0) r.range(posters, 3 * posters, advert_bonus);
}

// n customer turns that each sell exactly one glass: the scoffer (who does
// not scoff at a price above $1.00), the buyer, and a taste chance of 2,
// which neither complains nor buys another glass, whatever the recipe.
inline void one_glass_turns(ScriptedRandom& r, int n, double price) {
    for (int i = 0; i < n; ++i) {
        r.pick(PERSONS.size(), 0).pick(LIKES.size(), 0).pick(DISLIKES.size(), 0);
        if (price > 1.0) r.range(1, 100, 1);
        r.pick(PERSONS.size(), 1).pick(LIKES.size(), 0).pick(DISLIKES.size(), 0);
        r.range(1, 100, 1);
    }
}

}  // namespace game_draws
