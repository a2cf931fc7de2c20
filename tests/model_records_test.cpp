/*
 * Checks the fixed game tables, the Player record and the small text helpers that read or show
 * outside input. The table tests pin sizes, item order and lookups, so the shop, the e-coupons and
 * stock_for agree on one key order. The Player tests cover defaults, what apply_difficulty
 * overwrites, and a full to_dict/from_dict round trip through JSON text, with from_dict throwing
 * GameFileError on any wrongly typed field. Name cleaning, cash formatting, ordinals and number
 * parsing are checked case by case, and a seeded run of random input checks that the parsers only
 * ever return or throw GameFileError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "game_state.h"
#include "scripted_random.h"

TEST(GameData, TablesHoldTheirShape) {
    EXPECT_EQ(GAME_NAME, "Zestwick's Rozezazo Rarer 2.0.0 (wxWidgets edition)");
    ASSERT_EQ(EVENTS.size(), 12u);
    // Events cycle through the four places in turn, so event i is at PLACES[i % 4]; event 5, for
    // example, is at PLACES[1].
    for (std::size_t i = 0; i < EVENTS.size(); ++i) EXPECT_EQ(EVENTS[i].place, PLACES[i % 4]);
    EXPECT_EQ(PERSONS.size(), 30u);
    EXPECT_EQ(LIKES.size(), 10u);
    EXPECT_EQ(DISLIKES.size(), 7u);
    EXPECT_EQ(INTRO.size(), 9u);
    EXPECT_EQ(INTRO.back(), "Good luck!");
    ASSERT_EQ(CREDITS.size(), 8u);
    EXPECT_EQ(CREDITS.front(), "Game Credits:");
    EXPECT_EQ(ITEM_KEYS, (std::vector<std::string>{"lemons", "sugar", "cups", "poster board"}));
    for (const auto& key : ITEM_KEYS) EXPECT_NO_THROW(shop_item(key)) << key;
    EXPECT_EQ(SHOP_PACKAGES.size(), 4u);
    EXPECT_EQ(shop_item("lemons").packages[1], "Three dozen lemons for $8.10");
    EXPECT_EQ(shop_item("cups").quantities[2], 100);
    EXPECT_DOUBLE_EQ(shop_item("poster board").prices[2], 4.99);
    // at() throws std::out_of_range on a missing mode, so this line also requires that mode 3
    // exists.
    const StartingSupplies& hard = STARTING_SUPPLIES_BY_MODE.at(3);
    EXPECT_EQ(hard.lemons + hard.sugar + hard.cups + hard.boards, 0);
    EXPECT_EQ(hard.cash, 15.0);
    for (int mode = 1; mode <= 3; ++mode) {
        // Only mode 1 starts with START_CASH; the equality is compared as a bool against mode ==
        // 1, so modes 2 and 3 must differ from it.
        EXPECT_EQ(STARTING_SUPPLIES_BY_MODE.at(mode).cash == START_CASH, mode == 1);
        const auto& goals = GOALS_BY_MODE.at(mode);
        EXPECT_EQ(goals[0].days, 30);
        EXPECT_EQ(goals[1].days, 60);
        EXPECT_EQ(goals[2].days, 90);
    }
    // Credits name no real web site.
    for (const auto& line : CREDITS) {
        auto at = line.find("http");
        // The search for ".example.org" starts at the found "http", so a matching domain earlier
        // in the line does not count.
        if (at != std::string::npos) {
            EXPECT_NE(line.find(".example.org", at), std::string::npos) << line;
        }
    }
}

TEST(GameData, ItemKeysKeepTheirOrderInEveryTable) {
    const std::vector<std::string> in_order = {"lemons", "sugar", "cups", "poster board"};

    // The shop walks its table as written, never sorted by key.
    std::vector<std::string> shop_keys, first_packages;
    for (const auto& [key, item] : SHOP_PACKAGES) {
        shop_keys.push_back(key);
        first_packages.push_back(item.packages[0]);
        // Comparing addresses shows that shop_item returns a reference to the table's own entry.
        EXPECT_EQ(&shop_item(key), &item) << key;
    }
    EXPECT_EQ(shop_keys, in_order);
    EXPECT_EQ(first_packages, (std::vector<std::string>{"One dozen lemons for $2.75", "One pound of sugar for $2.50",
                                                        "Ten disposable cups for $1.50",
                                                        "Four sheets of poster board for $2.00"}));
    // Lookup is exact and case-sensitive: an empty key, a different case, a prefix or an unrelated
    // key all throw std::out_of_range.
    for (const char* unknown : {"", "Lemons", "poster", "lemonade stand"})
        EXPECT_THROW(shop_item(unknown), std::out_of_range) << unknown;

    std::vector<std::string> coupon_keys;
    for (const ECoupon& coupon : SALE_OPTIONS) coupon_keys.push_back(coupon.item_key);
    EXPECT_EQ(coupon_keys, in_order);

    // Each key names its own stock field.
    Player p;
    EXPECT_EQ(p.stock_for("lemons"), &p.lemons);
    EXPECT_EQ(p.stock_for("sugar"), &p.sugar);
    EXPECT_EQ(p.stock_for("cups"), &p.cups);
    EXPECT_EQ(p.stock_for("poster board"), &p.boards);
    // stock_for gives nullptr for any key that is not a stock item, including "posters", which has
    // a Player field but no shop key.
    EXPECT_EQ(p.stock_for("posters"), nullptr);
    EXPECT_EQ(p.stock_for("Lemons"), nullptr);
}

TEST(Player, DefaultsAndOwnLists) {
    // Two fresh players are made so that pushing to a's cart can show that b's cart is not shared.
    Player a, b;
    EXPECT_EQ(a.name, "Vantrill");
    EXPECT_EQ(a.lemons + a.sugar + a.cups + a.boards + a.posters, 0);
    EXPECT_EQ(a.cash, 25.0);
    EXPECT_EQ(a.day, 1);
    EXPECT_EQ(a.glasses_sold, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(a.profits, (std::array<double, 2>{0.0, 0.0}));
    EXPECT_EQ(a.music_volume, 0.5);
    EXPECT_TRUE(a.speech_enabled);
    EXPECT_EQ(a.speech_rate, 175);
    EXPECT_EQ(a.speech_volume, 1.0);
    EXPECT_EQ(a.speech_voice, 0);
    EXPECT_FALSE(a.goal.has_value());
    EXPECT_EQ(a.mode, 1);
    a.cart.push_back({"lemons", 12, 2.75});
    EXPECT_TRUE(b.cart.empty());
}

TEST(Player, ApplyDifficultySetsStockAndCashOnly) {
    struct Case { int mode; int lemons, sugar, cups, boards; double cash; };
    for (const Case& c : {Case{1, 12, 5, 20, 2, 25.0}, Case{2, 6, 1, 10, 1, 15.0}, Case{3, 0, 0, 0, 0, 15.0}}) {
        Player p;
        // The posters, day, lemons and goal are set first so the case can show that
        // apply_difficulty overwrites only mode, the four stocks and cash, leaving the other
        // fields untouched.
        p.posters = 7;
        p.day = 12;
        p.lemons = 99;
        p.goal = Goal{200.0, 30};
        p.apply_difficulty(c.mode);
        EXPECT_EQ(p.mode, c.mode);
        EXPECT_EQ(p.lemons, c.lemons);
        EXPECT_EQ(p.sugar, c.sugar);
        EXPECT_EQ(p.cups, c.cups);
        EXPECT_EQ(p.boards, c.boards);
        EXPECT_EQ(p.cash, c.cash);
        EXPECT_EQ(p.posters, 7);
        EXPECT_EQ(p.day, 12);
        EXPECT_EQ(p.goal, (Goal{200.0, 30}));
    }
}

TEST(Player, DictRoundTripKeepsEveryFieldAndKind) {
    Player p;
    p.name = "Zoë";
    p.lemons = 3; p.sugar = 4; p.cups = 5; p.boards = 6; p.posters = 7;
    p.cash = 12.5; p.day = 9;
    p.glasses_sold = {4, 80};
    p.profits = {12.5, 40.0};
    p.music_volume = 0.25; p.speech_enabled = false; p.speech_rate = 220;
    p.speech_volume = 0.75; p.speech_voice = 3;
    p.goal = Goal{400.0, 60};
    p.mode = 2;
    p.cart = {{"lemons", 36, 8.1}, {"poster board", 4, 2.0}};

    Json d = p.to_dict();
    std::vector<std::string> keys;
    for (const auto& [k, v] : d.items()) keys.push_back(k);
    // The test fixes this exact key order from items(), so adding or moving a field in to_dict
    // changes what this test expects.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "lemons", "sugar", "cups", "boards", "posters",
                                              "cash", "day", "glasses_sold", "profits", "music_volume",
                                              "speech_enabled", "speech_rate", "speech_volume",
                                              "speech_voice", "goal", "mode", "cart"}));
    // Number kinds are checked so that a whole-valued cash amount is still written as a float, and
    // the goal is a pair of [float amount, integer days].
    EXPECT_TRUE(d["cash"].is_number_float());
    EXPECT_TRUE(d["day"].is_number_integer());
    EXPECT_TRUE(d["goal"][0].is_number_float());
    EXPECT_TRUE(d["goal"][1].is_number_integer());
    // Through text and back, as the saved file does.
    Player back = Player::from_dict(Json::parse(d.dump()));
    EXPECT_EQ(back, p);
    // A player without a goal writes its goal as JSON null.
    EXPECT_EQ(Json::parse(Player().to_dict().dump())["goal"], Json(nullptr));
}

TEST(Player, FromDictTakesKnownKeysAndKeepsDefaults) {
    // A dict with only a name gives the default player with that name, so every missing key keeps
    // its default.
    Player only_name = Player::from_dict(Json{{"name", "小明"}});
    Player expected;
    expected.name = "小明";
    EXPECT_EQ(only_name, expected);

    // Unknown keys are ignored rather than refused.
    Player extra = Player::from_dict(Json{{"cash", 3.0}, {"unknown", "x"}, {"day", 4}});
    EXPECT_EQ(extra.cash, 3.0);
    EXPECT_EQ(extra.day, 4);
    EXPECT_EQ(Player::from_dict(Json{{"cash", 7}}).cash, 7.0);  // a whole number is a number
}

TEST(Player, FromDictRefusesWrongKinds) {
    // Each text must throw GameFileError: a top level that is not an object, a string or bool
    // where a number is wanted, a fraction or an out-of-range value for an int, arrays of the
    // wrong length, a cart that is not a list of [key, qty, cost] entries, and a null mode.
    const char* bad[] = {
        R"([])", R"("player")", R"(null)",
        R"({"cash": "lots"})", R"({"day": 2.5})", R"({"day": "2"})", R"({"lemons": true})",
        R"({"lemons": 1e300})", R"({"lemons": 99999999999})", R"({"lemons": -99999999999})",
        R"({"name": 5})", R"({"speech_enabled": 1})", R"({"glasses_sold": [1]})",
        R"({"glasses_sold": [1, 2, 3]})", R"({"profits": ["a", 1.0]})", R"({"goal": [200.0]})",
        R"({"goal": "200"})", R"({"goal": [200.0, 30.5]})", R"({"cart": {}})",
        R"({"cart": [["lemons", 12]]})", R"({"cart": [[12, "lemons", 2.0]]})", R"({"mode": null})",
    };
    for (const char* text : bad) EXPECT_THROW(Player::from_dict(Json::parse(text)), GameFileError) << text;
}

TEST(PlayerName, ControlCharactersCountAsBlanksAndOtherTextStays) {
    using namespace std::string_literals;
    struct Case {
        std::string given, name;
    };
    const Case cases[] = {
        // Blanks at both ends go, ASCII and Unicode; nothing left is Vantrill.
        {"Ann", "Ann"},
        {"  Ann \t", "Ann"},
        {"\u00a0Zoë\u3000", "Zoë"},
        {"", "Vantrill"},
        {"   ", "Vantrill"},
        {"\u2028\u00a0", "Vantrill"},
        // A control character inside is a blank there; at the ends it goes.
        {"Ann\0Lee"s, "Ann Lee"},
        {"\0Ann\0"s, "Ann"},
        {"Ann\tLee\nSmith", "Ann Lee Smith"},
        {"Ann\r\nLee", "Ann  Lee"},
        {"Ann\x7fLee", "Ann Lee"},
        {"Ann\u0085Lee\u009f", "Ann Lee"},  // C1, two bytes each in UTF-8
        // Made only of control characters: C0, DEL, C1.
        {"\0"s, "Vantrill"},
        {"\x01\x07\x1b\x1f\x7f", "Vantrill"},
        {"\u0080\u008a\u009f", "Vantrill"},
        {"\t\0\u0085 \u00a0"s, "Vantrill"},
        // Letters next to the controls' code points are letters.
        {"\u00a9\u00a1Ann\u00c0", "\u00a9\u00a1Ann\u00c0"},
        // Emoji, right-to-left text and its marks stay as typed.
        {"🍋 Ann 👩🏽‍🍳", "🍋 Ann 👩🏽‍🍳"},
        {"שרה", "שרה"},
        {"\u200fسارة\u200f", "\u200fسارة\u200f"},
    };
    for (const Case& c : cases) {
        // player_name and from_dict must clean a name the same way.
        EXPECT_EQ(player_name(c.given), c.name) << testing::PrintToString(c.given);
        // A saved name is taken as a typed one.
        EXPECT_EQ(Player::from_dict(Json{{"name", c.given}}).name, c.name) << testing::PrintToString(c.given);
    }
}

TEST(FormatCash, RoundsTheStoredDoubleHalfToEven) {
    struct Case { double amount; const char* text; };
    // Rounding works on the binary value: 2.675 is stored just below the decimal, giving $2.67,
    // while 0.125 is exact and a true half, so it goes to the even $0.12. The sign comes before
    // the digits, and -0.004 keeps it as $-0.00.
    for (const Case& c : {Case{25.0, "$25.00"}, Case{8.1, "$8.10"}, Case{1234567.891, "$1234567.89"},
                          Case{5, "$5.00"}, Case{-3.5, "$-3.50"}, Case{0, "$0.00"}, Case{2.675, "$2.67"},
                          Case{0.125, "$0.12"}, Case{0.375, "$0.38"}, Case{-0.004, "$-0.00"},
                          Case{1e20, "$100000000000000000000.00"}})
        EXPECT_EQ(format_cash(c.amount), c.text) << c.amount;
    // The longest amount there is: the largest double, negative, in full.
    const std::string longest = format_cash(-std::numeric_limits<double>::max());
    // 2 counts "$" and "-", 309 is the number of integer digits of the largest double, and 3
    // counts ".00".
    EXPECT_EQ(longest.size(), 2u + 309u + 3u);
    EXPECT_EQ(longest.substr(0, 12), "$-1797693134");
    EXPECT_EQ(longest.substr(longest.size() - 9), "858368.00");
}

TEST(Ordinal, Suffixes) {
    struct Case { int n; const char* text; };
    // The teens take "th" in every hundred as well: 111, 112 and 113 give "th" while 121 gives
    // "st".
    for (const Case& c : {Case{1, "1st"}, Case{2, "2nd"}, Case{3, "3rd"}, Case{4, "4th"}, Case{10, "10th"},
                          Case{11, "11th"}, Case{12, "12th"}, Case{13, "13th"}, Case{20, "20th"},
                          Case{21, "21st"}, Case{22, "22nd"}, Case{23, "23rd"}, Case{100, "100th"},
                          Case{101, "101st"}, Case{111, "111th"}, Case{112, "112th"}, Case{113, "113th"},
                          Case{121, "121st"}, Case{1002, "1002nd"}})
        EXPECT_EQ(ordinal(c.n), c.text);
}

TEST(IsNumber, AcceptsFiniteDecimalsOnly) {
    // Leading and trailing whitespace, a sign, a bare leading or trailing dot and an exponent are
    // all accepted. 1e-400 underflows but is still taken as a number, while NaN, the infinities
    // and the overflowing 1e999 are refused.
    for (const char* s : {"12", " 2.5 ", "+.5", "5.", "1.5e3", "1e-400", "-7", "0", "\t3\n", "1E+2", "  -0.0  "})
        EXPECT_TRUE(is_number(s)) << '"' << s << '"';
    for (const char* s : {"", ".", "e5", "1,5", "1 000", "0x10", "--1", "nan", "inf", "-Infinity", "1e999",
                          "NaN", "+inf", "infinity", "1e", "1e+", "+", "-", " ", "$1", "1.2.3", "١٢",
                          "\xff\xfe", "12abc", "1 e5", ". 5"})
        EXPECT_FALSE(is_number(s)) << '"' << s << '"';
    // The string is built with an explicit length of 2, so the NUL byte is part of it, and
    // is_number must refuse it.
    EXPECT_FALSE(is_number(std::string("1\0", 2)));
    EXPECT_FALSE(is_number(std::string(100000, '9')));  // too large for a double
    // Three hundred nines are about 1e300, still below the largest double, so they count as a
    // number.
    EXPECT_TRUE(is_number(std::string(300, '9')));
    EXPECT_EQ(parse_number(" 2.5 "), 2.5);
    EXPECT_EQ(parse_number("1e-400"), 0.0);
    EXPECT_EQ(parse_number("5."), 5.0);
}

// Random junk never crashes the two readers of outside input.
TEST(BadInput, IsNumberAndFromDictSurviveJunk) {
    // The fixed seed gives the same 20000 strings on every run, each 0 to 11 characters drawn from
    // an alphabet that mixes digits, signs, exponents, letters of "inf"/"nan" and a non-UTF-8
    // byte.
    std::mt19937 gen(12345);
    const std::string alphabet = "0123456789+-.eE \t\nxinfa,$\xff";
    for (int i = 0; i < 20000; ++i) {
        std::string s(gen() % 12, ' ');
        for (char& c : s) c = alphabet[gen() % alphabet.size()];
        if (is_number(s)) {
            // Whenever is_number accepts a string, parse_number must return a finite value for it.
            ASSERT_TRUE(parse_number(s).has_value()) << s;
            EXPECT_TRUE(std::isfinite(*parse_number(s))) << s;
        }
    }
    const Json values[] = {nullptr, true, 0, -1, 3.5, 1e308, "x", Json::array(), Json::array({1, 2}),
                           Json::array({"a", 1, 2.0}), Json::object(), Json::array({Json::array({"a", 1, 2.0})})};
    const std::vector<std::string> keys = {"name", "lemons", "cash", "glasses_sold", "profits",
                                           "speech_enabled", "goal", "cart", "other"};
    // Every key is tried with every value; each pair must either build a Player whose to_dict
    // works or throw GameFileError, and any other exception fails the test.
    for (const std::string& key : keys) {
        for (const Json& v : values) {
            try {
                Player p = Player::from_dict(Json{{key, v}});
                (void)p.to_dict();
            } catch (const GameFileError&) {
            }
        }
    }
}
