/*
 * Holds the game's fixed texts and number tables as const globals, built once at start-up and
 * never changed. Most of them are plain literals. The item-key references, the shop packages and
 * the e-coupons are built from ITEM_KEYS, so each item is spelled in one place. Because these
 * globals are constructed in the order they are defined in this file, each table must come after
 * the tables it reads. shop_item is the one function: it looks an item up in SHOP_PACKAGES.
 */
#include "game_data.h"

#include <stdexcept>

const std::string VERSION = "2.0.0 (wxWidgets edition)";
const std::string TITLE = "Zestwick's Rozezazo Rarer";
// Built at start-up from TITLE and VERSION, which are defined just above and so already
// constructed; moving this line above them would build it from strings that do not exist yet.
const std::string GAME_NAME = TITLE + " " + VERSION;
// The cash a default Player starts with; apply_difficulty then replaces it with the cash of the
// chosen mode.
const double START_CASH = 25.0;

// These four texts are spelled exactly as the place field of each EVENTS entry.
const std::vector<std::string> PLACES = {
    "The park", "The town square", "The school", "Near the mall",
};

// Twelve events, three for each place, listed in the order of PLACES over and over.
const std::vector<LocalEvent> EVENTS = {
    {"The park", "A baseball game will be held in the park today. All are welcome."},
    {"The town square", "Arts and Crafts fair this afternoon."},
    {"The school", "For one night only, A 5th grade production of Hamilton! Purchase tickets via the PTA website"},
    {"Near the mall", "Parade today to honor the troops!"},
    {"The park", "Kite flying contest for kids ages 6 and up!"},
    {"The town square", "Mayor to give speech on public transportation."},
    {"The school", "PTA bake sale today!"},
    {"Near the mall", "Pop group offers autographs and free selfies!"},
    {"The park", "Chilli cook-off this afternoon!"},
    {"The town square", "New statue unveiled today!"},
    {"The school", "Talent show tonight!"},
    {"Near the mall", "Open-air music festival ends tonight!"},
};

// What a customer may say after liking the lemonade; a Customer draws its name, then its like,
// then its dislike.
const std::vector<std::string> LIKES = {
    "Hey, this tastes great!",
    "This is delicious lemonade!",
    "I like this!",
    "MMM tasty!",
    "Just what I needed.",
    "Perfect!",
    "MMM, that hit the spot",
    "This tastes so good!",
    "Not bad at all!",
    "Wow, freshly squeezed!",
};

const std::vector<std::string> DISLIKES = {
    "Yuck, this tastes awful.",
    "Eww, this is not good at all.",
    "This is bad, really bad.",
    "You call this lemonade? Nasty",
    "I have had better.",
    "I don't think I will be back.",
    "This is foul!",
};

// Customer names are written to follow a verb, such as "an old lady", with an article or
// possessive and in lower case, apart from one entry.
const std::vector<std::string> PERSONS = {
    "an old lady",
    "an old man",
    "a young lady",
    "a young man",
    "a police officer",
    "a crossing guard",
    "a young boy",
    "a young girl",
    "a jogger",
    "a business executive",
    "a city worker",
    "a movie star",
    "the paper boy",
    "someone on the way to the mall",
    "a female student",
    "a male student",
    "a teacher",
    "an elderly gentleman",
    "an elderly woman",
    "a teenage boy",
    "a teenage girl",
    "a lady carrying shopping bags",
    "a man carrying shopping bags",
    "a friend of yours",
    "that girl you know from school",
    "That guy you know from school",
    "someone you don't like",
    "one of your parents",
    "a dog walker",
    "someone in a hurry",
};

const std::vector<std::string> INTRO = {
    "You woke up early this morning, buzzing with excitement: your parents have finally agreed "
    "that you are old enough to earn your own money.",
    "For weeks now, your class at school has been having lessons in economics.",
    "You learned about budgeting money, keeping customers satisfied and choosing the right "
    "location for a business, and a guest speaker even came in to talk about advertising. "
    "Rather advanced stuff for a ten-year-old!",
    "After a little research, you decided to open a lemonade stand.",
    "When you told your parents about your plan, they agreed that you could sell lemonade "
    "after school.",
    "You spent a whole day building a portable lemonade stand, and your parents installed a "
    "water tank and an ice maker on it, so you have an unlimited supply of water and ice.",
    "With your new stand and the old tablet computer you got for your tenth birthday, you feel "
    "ready for your first business enterprise.",
    "A word of advice: watch your finances and your supplies, listen to your customers, and be "
    "aware of what is going on in the world and around town.",
    "Good luck!",
};

const std::vector<std::string> CREDITS = {
    "Game Credits:",
    "The first version of this game was written by Rowan Pellwick for Quillfeather Games.",
    "Quillfeather Games on the web: https://quillfeather.example.org",
    "This wxWidgets edition was rebuilt from the ground up for full screen-reader accessibility.",
    "The music and the sound effects of this edition were made by its own sound generator, "
    "written for the game; see https://quillfeather.example.org/sound.",
    "The music and sound effects are free for use with this game. Quillfeather Games thanks "
    "everyone who tested it.",
    "Visit https://quillfeather.example.org for more accessible games.",
    "Copyright Quillfeather Games. All rights reserved.",
};

// Starts on Monday; a Tablet's day_list is a copy of this list by default.
const std::vector<std::string> DAY_NAMES = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
};

const std::vector<std::string> WEATHER_CHOICES = {"cloudy", "sunny", "hot", "stormy"};

// The order matters: Player::stock_for pairs index i of this list with lemons, sugar, cups and
// boards, in that order.
const std::vector<std::string> ITEM_KEYS = {"lemons", "sugar", "cups", "poster board"};

namespace {

// The item keys by name, for the two tables below.
const std::string& LEMONS = ITEM_KEYS.at(0);
// These references are bound into ITEM_KEYS while the program starts, so ITEM_KEYS must be defined
// earlier in this file; a shorter list would make .at throw before main runs.
const std::string& SUGAR = ITEM_KEYS.at(1);
const std::string& CUPS = ITEM_KEYS.at(2);
const std::string& POSTER_BOARD = ITEM_KEYS.at(3);

}  // namespace

const std::vector<std::pair<std::string, ShopItem>> SHOP_PACKAGES = {
    {LEMONS,
     {{"One dozen lemons for $2.75", "Three dozen lemons for $8.10", "Five dozen lemons for $13.00"},
      {2.75, 8.10, 13.00},
      {12, 36, 60}}},
    {SUGAR,
     {{"One pound of sugar for $2.50", "Five pounds of sugar for $4.99", "Ten pounds of sugar for $9.55"},
      {2.50, 4.99, 9.55},
      {1, 5, 10}}},
    {CUPS,
     {{"Ten disposable cups for $1.50", "Fifty disposable cups for $5.65",
       "One hundred disposable cups for $10.00"},
      {1.50, 5.65, 10.00},
      {10, 50, 100}}},
    {POSTER_BOARD,
     {{"Four sheets of poster board for $2.00", "Ten sheets of poster board for $3.00",
       "Twenty sheets of poster board for $4.99"},
      {2.00, 3.00, 4.99},
      {4, 10, 20}}},
};

// A linear search over the four entries that returns the first key that matches. The reference
// points into a static table, so it stays valid for the rest of the program.
const ShopItem& shop_item(const std::string& item_key) {
    for (const auto& [key, item] : SHOP_PACKAGES)
        if (key == item_key) return item;
    throw std::out_of_range("no shop item \"" + item_key + "\"");
}

// Each coupon takes its item key from the same references as SHOP_PACKAGES, so the keys always
// match the shop. The discount is given in dollars, for example 0.50 off lemons.
const std::vector<ECoupon> SALE_OPTIONS = {
    {"50 cents off any purchase of lemons", 0.50, LEMONS},
    {"$1 discount on sugar", 1.00, SUGAR},
    {"75 cents off on disposable cups", 0.75, CUPS},
    {"25 cents off on poster board", 0.25, POSTER_BOARD},
};

const std::vector<std::string> DIFFICULTIES = {"Easy", "Challenging", "Difficult"};

// Keyed by mode 1 to 3, with three goals for each mode over 30, 60 and 90 days; a harder mode asks
// for more cash, for example $250 rather than $200 within 30 days.
const std::map<int, std::vector<Goal>> GOALS_BY_MODE = {
    {1, {{200.0, 30}, {400.0, 60}, {600.0, 90}}},
    {2, {{250.0, 30}, {450.0, 60}, {650.0, 90}}},
    {3, {{400.0, 30}, {600.0, 60}, {800.0, 90}}},
};

// The fields follow StartingSupplies: lemons, sugar, cups, boards, then cash. Mode 3 starts with
// no stock and $15; apply_difficulty reads this table with .at, so a mode missing from it throws
// std::out_of_range.
const std::map<int, StartingSupplies> STARTING_SUPPLIES_BY_MODE = {
    {1, {12, 5, 20, 2, 25.0}},
    {2, {6, 1, 10, 1, 15.0}},
    {3, {0, 0, 0, 0, 15.0}},
};
