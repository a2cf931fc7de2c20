// The options menu and the speech settings: music volume, detailed sales
// narration, speaking rate, speaking volume, voice, and speech on or off.
// The number and voice dialogs here are not spoken before they open; the
// sample sentences after them let the player hear the new setting instead.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app_frame.h"

namespace {

const char* const SAMPLE_SENTENCE = "This is how the speech engine sounds now.";

std::string on_off(bool on) { return on ? "on" : "off"; }

// A fraction shown as a whole percentage, cut toward zero in double
// precision: 0.5 gives "50", 0.29 gives "28" (0.29 * 100 is just below 29).
std::string whole_percent(double fraction) {
    char buffer[512];
    // Adding 0.0 turns a negative zero into zero, so it never reads "-0".
    std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(fraction * 100.0) + 0.0);
    return buffer;
}

// A typed number cut toward zero and held within [low, high]; the limits
// are applied before the value becomes an int, so 1e300 gives high.
int whole_within(double value, int low, int high) {
    const double whole = std::trunc(value);
    if (whole <= low) return low;
    if (whole >= high) return high;
    return static_cast<int>(whole);
}

}  // namespace

void LemonadeFrame::show_options(Screen return_to) {
    _options_return_to = std::move(return_to);
    std::vector<std::string> items{"Adjust music volume", "Toggle detailed sales narration"};
    items.push_back(speaker->available() ? "Speech settings" : "Speech settings (not available on this system)");
    items.push_back("Go back");
    set_menu(items, [this](int idx, const std::string& label) { _on_options_pick(idx, label); },
             "Detailed sales narration is currently " + on_off(verbose_sales) + ".");
}

void LemonadeFrame::_on_options_pick(int, const std::string& label) {
    if (label == "Adjust music volume") {
        show_volume_dialog();
    } else if (label == "Toggle detailed sales narration") {
        verbose_sales = !verbose_sales;
        notify("Detailed sales narration is now " + on_off(verbose_sales) + ".");
        show_options(_options_return_to);
    } else if (label.rfind("Speech settings", 0) == 0) {
        if (speaker->available()) {
            show_speech_settings();
        } else {
            // The game's own module beside the program is missing, or the
            // speech engine beneath it is.
            const std::string missing =
                speaker->module_missing()
                    ? "The game's sound and speech module is missing. "
                    : "No speech engine was found (espeak-ng + a system voice). ";
            notify(missing + "The game remains fully usable with your screen reader.");
            show_options(_options_return_to);
        }
    } else if (label == "Go back") {
        // A settings file that cannot be written must not keep the player in
        // the options: they hear so and leave all the same.
        bool saved = true;
        try {
            save_settings(player);
        } catch (...) {
            saved = false;
        }
        if (!saved) notify("Your settings could not be saved.");
        // Called through a copy: the screen may open the options again,
        // which replaces _options_return_to while it runs.
        const Screen back = _options_return_to;
        if (back) back();
    }
}

void LemonadeFrame::show_volume_dialog() {
    const std::optional<std::string> answer = dialogs_->ask_text(
        this, "Music volume, 0 to 100 percent:", GAME_NAME, whole_percent(player.music_volume));
    const std::optional<double> value = answer ? parse_number(*answer) : std::nullopt;
    if (value) {
        const int pct = whole_within(*value, 0, 100);
        player.music_volume = pct / 100.0;
        sound->set_music_volume(player.music_volume);
        notify("Music volume is now " + std::to_string(pct) + "%.");
    }
    show_options(_options_return_to);
}

void LemonadeFrame::show_speech_settings() {
    set_menu({"Adjust speaking rate", "Adjust speaking volume", "Change voice",
              std::string("Turn speech ") + (player.speech_enabled ? "off" : "on"), "Go back"},
             [this](int idx, const std::string& label) { _on_speech_menu(idx, label); }, "Speech settings.");
}

void LemonadeFrame::_on_speech_menu(int, const std::string& label) {
    if (label == "Adjust speaking rate") {
        const std::optional<std::string> answer =
            dialogs_->ask_text(this, "Speaking rate in words per minute (50-400):", GAME_NAME,
                               std::to_string(player.speech_rate));
        const std::optional<double> value = answer ? parse_number(*answer) : std::nullopt;
        if (value) {
            player.speech_rate = whole_within(*value, 50, 400);
            speak_only(SAMPLE_SENTENCE);
        }
        show_speech_settings();
    } else if (label == "Adjust speaking volume") {
        const std::optional<std::string> answer = dialogs_->ask_text(
            this, "Speaking volume, 0 to 100 percent:", GAME_NAME, whole_percent(player.speech_volume));
        const std::optional<double> value = answer ? parse_number(*answer) : std::nullopt;
        if (value) {
            // Decimals are kept: 33.3 stays 33.3 percent.
            const double pct = std::min(100.0, std::max(0.0, *value));
            player.speech_volume = pct / 100.0;
            speak_only(SAMPLE_SENTENCE);
        }
        show_speech_settings();
    } else if (label == "Change voice") {
        const std::vector<std::string> names = speaker->voice_names();
        if (names.empty()) {
            notify("No voices were found.");
            show_speech_settings();
            return;
        }
        const std::optional<int> chosen = dialogs_->choose_one(this, "Choose a voice:", GAME_NAME, names);
        if (chosen && *chosen >= 0 && static_cast<std::size_t>(*chosen) < names.size()) {
            player.speech_voice = *chosen;
            speak_only("You have selected " + names[static_cast<std::size_t>(*chosen)] + ".");
        }
        show_speech_settings();
    } else if (label.rfind("Turn speech", 0) == 0) {
        player.speech_enabled = !player.speech_enabled;
        show_speech_settings();
    } else if (label == "Go back") {
        show_options(_options_return_to);
    }
}
