// The standard dialogs: what is asked, spoken and played, and the answers
// the number questions take or refuse.
#include "gui_fakes.h"

#include <limits>

namespace {

// The two messages that refuse an answer that does not parse: the whole-number one belongs to
// ask_int and the other to ask_float. An answer that parses but falls outside the bounds gets a
// range message instead, so every case below expects exactly one of the two kinds.
const char* const NOT_WHOLE = "That is not a valid whole number.";
const char* const NOT_NUMBER = "That is not a valid number.";

}  // namespace

class Dialogs : public GuiTest {
protected:
    // Building the window installs the start menu, which already plays and speaks. Clearing the
    // log and the captions after make_frame leaves each test only the events of its own dialog
    // calls.
    void SetUp() override {
        GuiTest::SetUp();
        make_frame();
        rec.events.clear();
        dialogs->captions.clear();
    }
};

TEST_F(Dialogs, YesNoSpeaksTheQuestionFirstAndIsTrueOnlyForYes) {
    // The answers are taken from the front, one per question, so the first call sees true and the
    // second false.
    dialogs->yes_no_answers = {true, false};
    EXPECT_TRUE(frame->ask_yes_no("Sell now?"));
    EXPECT_FALSE(frame->ask_yes_no("Sell now?"));
    // For each of the two calls the question is spoken before the yes/no dialog is logged.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"say Sell now?", "yes/no Sell now?", "say Sell now?",
                                                    "yes/no Sell now?"}));
    // One caption is recorded per dialog, and each one is the game's name.
    EXPECT_EQ(dialogs->captions, (std::vector<std::string>{GAME_NAME, GAME_NAME}));
    EXPECT_EQ(dialogs->last_parent, frame);
}

TEST_F(Dialogs, TextQuestionReturnsTheTextAsTypedOrNoneOnCancel) {
    // The three scripted answers are text with spaces around it, empty text and Cancel. They show
    // that ask_text trims nothing and treats an empty answer as an answer, not as Cancel.
    dialogs->text_answers = {std::string("  Sam "), std::string(""), std::nullopt};
    EXPECT_EQ(frame->ask_text("Your name?", "Vantrill"), std::optional<std::string>("  Sam "));
    EXPECT_EQ(frame->ask_text("Your name?"), std::optional<std::string>(""));
    EXPECT_EQ(frame->ask_text("Your name?"), std::nullopt);
    // The first call passes an initial text. The other two leave it out, and the dialog then
    // receives an empty one.
    EXPECT_EQ(dialogs->initial_texts, (std::vector<std::string>{"Vantrill", "", ""}));
    EXPECT_EQ(rec.events.front(), "say Your name?");
    // Six events means one spoken prompt and one text dialog for each of the three calls.
    EXPECT_EQ(rec.events.size(), 6u);
    EXPECT_EQ(dialogs->captions.back(), GAME_NAME);
    // The dialogs leave the window as it was.
    EXPECT_EQ(items().front(), "Start a new game");
    EXPECT_EQ(status_text(), "Vantrill  |  Cash: $25.00");
}

// notify speaks its text and then shows it. error_beep only plays the error sound at 0.70, with no
// speech and no dialog, so just one caption is recorded.
TEST_F(Dialogs, NoticeSpeaksThenShowsAndTheErrorSoundOnlyPlays) {
    frame->notify("Welcome back.");
    frame->error_beep();
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"say Welcome back.", "notify Welcome back.", "sfx error 0.70"}));
    EXPECT_EQ(dialogs->captions, std::vector<std::string>{GAME_NAME});
}

TEST_F(Dialogs, WithSpeechOffNothingIsSpokenButTheErrorStillSounds) {
    frame->player.speech_enabled = false;
    dialogs->yes_no_answers = {true};
    // The "x" is refused by ask_int, and the Cancel after it ends the question. Without the
    // Cancel, the re-ask would run into an empty script and fail the test.
    dialogs->text_answers = {std::string("x"), std::nullopt};
    frame->ask_yes_no("Sure?");
    frame->ask_int("Lemons", 1, 5);
    frame->notify("Done.");
    // The yes/no question, the number question, the refusal message and the notice all stay
    // silent.
    EXPECT_EQ(rec.starting_with("say"), std::vector<std::string>{});
    // The only sound is the one for the refused "x".
    EXPECT_EQ(rec.starting_with("sfx"), std::vector<std::string>{"sfx error 0.70"});
}

TEST_F(Dialogs, WholeNumberQuestionAsksAgainAfterEachInvalidAnswer) {
    const std::string asked = "How many lemons? (enter a whole number from 1 to 999)";
    // Three answers are traced. "abc" does not parse and gets the whole-number message. "0" parses
    // but is below 1 and gets the range message. "12" is accepted and returned.
    dialogs->text_answers = {std::string("abc"), std::string("0"), std::string("12")};
    EXPECT_EQ(frame->ask_int("How many lemons?", 1, 999), 12);
    // Each refusal plays the error sound, speaks the message, shows it and then asks the same
    // prompt again.
    EXPECT_EQ(rec.events, (std::vector<std::string>{
                              "say " + asked, "ask " + asked,
                              "sfx error 0.70", std::string("say ") + NOT_WHOLE, std::string("notify ") + NOT_WHOLE,
                              "say " + asked, "ask " + asked,
                              "sfx error 0.70", "say Please enter a number from 1 to 999.",
                              "notify Please enter a number from 1 to 999.",
                              "say " + asked, "ask " + asked,
                          }));
    // Every asking starts empty, so a refused answer is not offered back for editing.
    EXPECT_EQ(dialogs->initial_texts, (std::vector<std::string>{"", "", ""}));

    // Cancel ends the question at once, without a sound or a message.
    rec.events.clear();
    dialogs->text_answers = {std::nullopt};
    EXPECT_EQ(frame->ask_int("How many lemons?", 1, 999), std::nullopt);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"say " + asked, "ask " + asked}));
}

TEST_F(Dialogs, WholeNumberAnswers) {
    struct Case {
        std::string answer;
        std::optional<long long> value;  // none: refused with message
        const char* message;
    };
    const std::string range = "Please enter a number from 1 to 999.";
    // Accepted answers include a zero fraction ("7.", "7.0"), an exponent, a plus sign and
    // surrounding whitespace. NaN, infinities and the overflowing "1e999" count as not whole.
    // "1e3" parses to 1000 and "-0" parses to 0, so both get the range message.
    const Case cases[] = {
        {"7.0", 7, nullptr},   {"7.", 7, nullptr},       {"7e0", 7, nullptr},      {"+7", 7, nullptr},
        {" 12 ", 12, nullptr}, {"\t12\n", 12, nullptr},  {"1", 1, nullptr},        {"999", 999, nullptr},
        {"7.5", {}, NOT_WHOLE}, {"abc", {}, NOT_WHOLE},  {"seven", {}, NOT_WHOLE}, {"", {}, NOT_WHOLE},
        {"   ", {}, NOT_WHOLE}, {"nan", {}, NOT_WHOLE},  {"inf", {}, NOT_WHOLE},   {"-inf", {}, NOT_WHOLE},
        {"1e999", {}, NOT_WHOLE}, {"0", {}, nullptr},    {"1000", {}, nullptr},    {"1e3", {}, nullptr},
        {"1e300", {}, nullptr},  {"-1e300", {}, nullptr}, {"-0", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer \"" + c.answer + "\"");
        rec.events.clear();
        // The Cancel after each answer stops the re-ask after a refusal. After an accepted answer
        // it stays unused in the script.
        dialogs->text_answers = {c.answer, std::nullopt};
        const std::optional<long long> got = frame->ask_int("Lemons?", 1, 999);
        EXPECT_EQ(got, c.value);
        const auto notices = rec.starting_with("notify");
        if (c.value) {
            EXPECT_TRUE(notices.empty());
            // One scripted answer left over means the question was asked only once.
            EXPECT_EQ(dialogs->text_answers.size(), 1u);  // asked once
        } else {
            // A null message stands for the range message.
            EXPECT_EQ(notices, std::vector<std::string>{"notify " + std::string(c.message ? c.message : range)});
            EXPECT_EQ(rec.starting_with("sfx"), std::vector<std::string>{"sfx error 0.70"});
        }
    }
}

TEST_F(Dialogs, WholeNumberRangeIsExactForHugeNumbersAndBounds) {
    constexpr long long big = 9007199254740993LL;  // 2^53 + 1, no double holds it
    const long long most = std::numeric_limits<long long>::max();
    struct Case {
        long long low, high;
        std::string answer;
        std::optional<long long> value;
    };
    // Each pair of bounds sits one step from a value that a double cannot tell apart from its
    // neighbour. The cases therefore pass only if the answer is compared as a whole integer.
    // "1e19" and max+1 lie past long long and get the range message, not the whole-number one,
    // while the long long minimum is accepted exactly.
    const Case cases[] = {
        {big, big + 10, "9007199254740992", {}},  // just below the lower bound
        {0, big - 1, "9007199254740994", {}},     // just above the upper bound
        {0, big, "9007199254740992", 9007199254740992LL},
        {0, most, "1e19", {}},
        {0, most, "9223372036854775808", {}},
        {std::numeric_limits<long long>::min(), 0, "-1e19", {}},
        {std::numeric_limits<long long>::min(), 0, "-9223372036854775808", std::numeric_limits<long long>::min()},
        {-5, 5, "-5", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        rec.events.clear();
        dialogs->text_answers = {c.answer, std::nullopt};
        EXPECT_EQ(frame->ask_int("Count?", c.low, c.high), c.value);
        if (!c.value) {
            // The bounds in the message are written with std::to_string, so every digit of the
            // huge bounds appears.
            EXPECT_EQ(rec.starting_with("notify"),
                      std::vector<std::string>{"notify Please enter a number from " + std::to_string(c.low) + " to " +
                                               std::to_string(c.high) + "."});
        }
    }
}

TEST_F(Dialogs, AmountQuestionWritesBoundsWithTwoDecimals) {
    dialogs->text_answers = {std::nullopt};
    // The prompt writes each bound with two decimals. For example, 0.05 stays "0.05", 2.0 becomes
    // "2.00" and 1000000 becomes "1000000.00".
    EXPECT_EQ(frame->ask_float("Price per glass?", 0.05, 2.0), std::nullopt);
    dialogs->text_answers = {std::nullopt};
    // The result is not checked here; only the prompt this call logs matters.
    frame->ask_float("Deposit?", 0, 1000000);
    EXPECT_EQ(rec.starting_with("ask"),
              (std::vector<std::string>{"ask Price per glass? (enter an amount from 0.05 to 2.00)",
                                        "ask Deposit? (enter an amount from 0.00 to 1000000.00)"}));
    // Cancel ends the question without a sound or a message.
    EXPECT_TRUE(rec.starting_with("sfx").empty());
    EXPECT_TRUE(rec.starting_with("notify").empty());
}

TEST_F(Dialogs, AmountAnswers) {
    // The amount question says "value" in its range message, where the whole-number question says
    // "number".
    const std::string range = "Please enter a value from 0.05 to 2.00.";
    struct Case {
        std::string answer;
        std::optional<double> value;
        const char* message;  // nullptr: the range message
    };
    // " .5 " is accepted as 0.5. 0.049, 2.001, -1 and 1e300 parse but fall outside 0.05 to 2.00. A
    // currency sign, a decimal comma, NaN, infinity, the overflowing "1e999" and empty text do not
    // parse at all.
    const Case cases[] = {
        {"2", 2.0, nullptr},       {"0.05", 0.05, nullptr},   {"2.00", 2.0, nullptr},  {"1.234", 1.234, nullptr},
        {" .5 ", 0.5, nullptr},    {"0.049", {}, nullptr},    {"2.001", {}, nullptr},  {"-1", {}, nullptr},
        {"1e300", {}, nullptr},    {"$1", {}, NOT_NUMBER},    {"1,50", {}, NOT_NUMBER}, {"nan", {}, NOT_NUMBER},
        {"inf", {}, NOT_NUMBER},   {"1e999", {}, NOT_NUMBER}, {"", {}, NOT_NUMBER},    {"one", {}, NOT_NUMBER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer \"" + c.answer + "\"");
        rec.events.clear();
        dialogs->text_answers = {c.answer, std::nullopt};
        EXPECT_EQ(frame->ask_float("Price?", 0.05, 2.0), c.value);
        if (!c.value) {
            EXPECT_EQ(rec.starting_with("notify"),
                      std::vector<std::string>{"notify " + std::string(c.message ? c.message : range)});
            EXPECT_EQ(rec.starting_with("sfx"), std::vector<std::string>{"sfx error 0.70"});
            // Two prompts are logged: the one answered with the refused text, and the re-ask that
            // the scripted Cancel ends.
            EXPECT_EQ(rec.starting_with("ask").size(), 2u);
        }
    }
}
