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

wxIMPLEMENT_APP(RozezazoApp);
