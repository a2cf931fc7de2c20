// The standard dialogs: yes/no, text, whole number, amount, notice, and the
// error sound.  Every dialog has the window as parent and the game's name as
// caption; its text is spoken before it opens.
#include <cmath>
#include <cstdio>

#include "app_frame.h"

namespace {

// 2.00, 0.05, 1000000.00: two decimals, rounded like printf.
std::string two_decimals(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// -1 when a whole number lies below low, 1 above high, 0 within; exact for
// every whole value a double can hold, however large.
int compare_to_range(double whole, long long low, long long high) {
    constexpr double two_to_63 = 9223372036854775808.0;
    if (whole < -two_to_63) return -1;
    if (whole >= two_to_63) return 1;
    const long long n = static_cast<long long>(whole);
    if (n < low) return -1;
    if (n > high) return 1;
    return 0;
}

}  // namespace

bool LemonadeFrame::ask_yes_no(const std::string& question) {
    speak_only(question);
    return dialogs_->ask_yes_no(this, question, GAME_NAME);
}

std::optional<std::string> LemonadeFrame::ask_text(const std::string& prompt, const std::string& default_text) {
    speak_only(prompt);
    return dialogs_->ask_text(this, prompt, GAME_NAME, default_text);
}

std::optional<long long> LemonadeFrame::ask_int(const std::string& prompt, long long min_val, long long max_val) {
    const std::string low = std::to_string(min_val);
    const std::string high = std::to_string(max_val);
    const std::string question = prompt + " (enter a whole number from " + low + " to " + high + ")";
    for (;;) {
        const std::optional<std::string> answer = ask_text(question);
        if (!answer) return std::nullopt;
        const std::optional<double> value = parse_number(*answer);
        if (!value || std::trunc(*value) != *value) {
            error_beep();
            notify("That is not a valid whole number.");
            continue;
        }
        if (compare_to_range(*value, min_val, max_val) != 0) {
            error_beep();
            notify("Please enter a number from " + low + " to " + high + ".");
            continue;
        }
        return static_cast<long long>(*value);
    }
}

std::optional<double> LemonadeFrame::ask_float(const std::string& prompt, double min_val, double max_val) {
    const std::string low = two_decimals(min_val);
    const std::string high = two_decimals(max_val);
    const std::string question = prompt + " (enter an amount from " + low + " to " + high + ")";
    for (;;) {
        const std::optional<std::string> answer = ask_text(question);
        if (!answer) return std::nullopt;
        const std::optional<double> value = parse_number(*answer);
        if (!value) {
            error_beep();
            notify("That is not a valid number.");
            continue;
        }
        if (!(*value >= min_val && *value <= max_val)) {
            error_beep();
            notify("Please enter a value from " + low + " to " + high + ".");
            continue;
        }
        return *value;
    }
}

void LemonadeFrame::notify(const std::string& text) {
    speak_only(text);
    dialogs_->notify(this, text, GAME_NAME);
}

void LemonadeFrame::error_beep() { sound->play_sfx("error", 0.7); }
