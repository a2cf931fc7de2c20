// The outside world as the main window sees it: the standard dialogs, the
// sound, the speech voice and the web browser.  The program (main.cpp) wires
// in the real ones; the window's tests hand in scripted dialogs and recording
// stand-ins instead.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxWindow;

// Standard modal dialogs with `parent` as their parent window.  Each one is
// made, shown and destroyed within the call.
class DialogService {
public:
    virtual ~DialogService() = default;
    // A question with Yes and No; true only when Yes ended it.
    virtual bool ask_yes_no(wxWindow* parent, const std::string& question,
                            const std::string& caption) = 0;
    // A text-entry field with OK and Cancel; the text as typed after OK, none otherwise.
    virtual std::optional<std::string> ask_text(wxWindow* parent, const std::string& prompt,
                                                const std::string& caption,
                                                const std::string& initial) = 0;
    // A list to pick one entry from, opening on the first; the index after OK.
    virtual std::optional<int> choose_one(wxWindow* parent, const std::string& message,
                                          const std::string& caption,
                                          const std::vector<std::string>& choices) = 0;
    // A message with an OK button.
    virtual void notify(wxWindow* parent, const std::string& text, const std::string& caption) = 0;
};

// Sound effects and background music; silent when there is no audio.
class SoundService {
public:
    virtual ~SoundService() = default;
    virtual void play_sfx(const std::string& key, double volume = 1.0) = 0;
    virtual void play_random_music() = 0;
    virtual void stop_music() = 0;
    virtual void set_music_volume(double vol) = 0;
};

// The second voice; silent when there is no speech engine.
class SpeechService {
public:
    virtual ~SpeechService() = default;
    virtual bool available() const = 0;
    // True when speech is unavailable because the game's own sound and
    // speech module is missing, not the engine beneath it.
    virtual bool module_missing() const { return false; }
    virtual std::vector<std::string> voice_names() const = 0;
    // Returns once the text has been spoken.
    virtual void say(const std::string& text, int rate = 175, double volume = 1.0,
                     int voice_index = 0) = 0;
    virtual void stop() = 0;
};

// The system's default web browser.
class BrowserService {
public:
    virtual ~BrowserService() = default;
    // Asks the browser to open url; whether it could is not reported.
    virtual void open_url(const std::string& url) = 0;
};

// Everything the window reaches the outside world through.  Sound and speech
// are made by the window itself, at their place in its start-up.
struct FrameServices {
    std::function<std::unique_ptr<SoundService>(const std::filesystem::path& sfx_zip)> make_sound;
    std::function<std::unique_ptr<SpeechService>()> make_speaker;
    std::unique_ptr<DialogService> dialogs;
    std::unique_ptr<BrowserService> browser;
};

// wx's standard dialogs, and the system's default web browser.
std::unique_ptr<DialogService> make_wx_dialogs();
std::unique_ptr<BrowserService> make_default_browser();

// The file:// address of an absolute path, with every byte that may not
// stand in a URL path percent-encoded, so "/a b/c.html" becomes
// "file:///a%20b/c.html" and the browser opens exactly that file.  None when
// the path is not UTF-8 (a folder named in Latin-1, say): the browser is
// handed the path as text, and such a name would reach it empty.
std::optional<std::string> file_url(const std::filesystem::path& file);
