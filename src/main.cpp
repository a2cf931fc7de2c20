// Program entry: the toolkit, the one window over the real outside world
// (wx dialogs, the SoundManager, the Speaker, the default browser), the
// event loop.
#include <memory>

#include <wx/app.h>
#include <wx/log.h>

#include "app_frame.h"
#include "frame_services.h"
#include "sound.h"
#include "speech.h"

namespace {

class RealSound final : public SoundService {
public:
    explicit RealSound(const std::filesystem::path& sfx_zip) : manager_(sfx_zip.string()) {}
    void play_sfx(const std::string& key, double volume) override { manager_.play_sfx(key, volume); }
    void play_random_music() override { manager_.play_random_music(); }
    void stop_music() override { manager_.stop_music(); }
    void set_music_volume(double vol) override { manager_.set_music_volume(vol); }

private:
    SoundManager manager_;
};

class RealSpeech final : public SpeechService {
public:
    bool available() const override { return speaker_.available; }
    std::vector<std::string> voice_names() const override { return speaker_.voice_names(); }
    void say(const std::string& text, int rate, double volume, int voice_index) override {
        speaker_.say(text, rate, volume, voice_index);
    }
    void stop() override { speaker_.stop(); }

private:
    Speaker speaker_;
};

FrameServices real_services() {
    FrameServices services;
    services.make_sound = [](const std::filesystem::path& sfx_zip) -> std::unique_ptr<SoundService> {
        return std::make_unique<RealSound>(sfx_zip);
    };
    services.make_speaker = []() -> std::unique_ptr<SpeechService> { return std::make_unique<RealSpeech>(); };
    services.dialogs = make_wx_dialogs();
    services.browser = make_default_browser();
    return services;
}

class RozezazoApp : public wxApp {
public:
    RozezazoApp() {
        // wx has read the command line (see main): from here on it reports
        // as it always did, a display that cannot be opened included.
        wxLog::EnableLogging(true);
#ifdef __WXGTK__
        // The game prints nothing of its own; GTK's own diagnostics stay quiet too.
        GTKSuppressDiagnostics();
#endif
    }

    // The game takes no command-line arguments, so the base class's parsing
    // is not called.
    bool OnInit() override {
        wxLog::EnableLogging(false);
        auto* frame = new LemonadeFrame();
        frame->Show();
        return true;
    }
};

}  // namespace

LemonadeFrame::LemonadeFrame() : LemonadeFrame(real_services()) {}

#ifdef __WXMSW__
wxIMPLEMENT_APP(RozezazoApp);
#else
wxIMPLEMENT_APP_NO_MAIN(RozezazoApp);

// wx's own main, with one difference.  Before anything else wx turns the
// command line into text and prints a warning for every argument that is not
// text in the system's encoding; the program's own path is such an argument
// when a folder on it is named in Latin-1.  The game takes no arguments and
// wx ignores that one all the same, so only the warning is held back: logging
// is off while wx reads the command line and on again once the application
// object is made.
int main(int argc, char** argv) {
    wxDISABLE_DEBUG_SUPPORT();
    wxLog::EnableLogging(false);
    return wxEntry(argc, argv);
}
#endif
