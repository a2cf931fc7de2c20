// The real outside world of the window: wx's standard dialogs, the
// SoundManager, the Speaker and the default web browser.
#include "frame_services.h"

#include <wx/choicdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "app_frame.h"
#include "sound.h"
#include "speech.h"

namespace {

// Passing the byte count along with the data converts the whole UTF-8 string, including any zero
// bytes inside it, instead of stopping at the first one.
wxString wx_text(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

class WxDialogs final : public DialogService {
public:
    bool ask_yes_no(wxWindow* parent, const std::string& question, const std::string& caption) override {
        wxMessageDialog dialog(parent, wx_text(question), wx_text(caption), wxYES_NO | wxICON_QUESTION);
        // Only the Yes button answers true; closing the dialog any other way counts as no.
        return dialog.ShowModal() == wxID_YES;
    }

    std::optional<std::string> ask_text(wxWindow* parent, const std::string& prompt, const std::string& caption,
                                        const std::string& initial) override {
        wxTextEntryDialog dialog(parent, wx_text(prompt), wx_text(caption), wx_text(initial));
        // Cancelling gives no value at all, so a caller can tell it apart from an accepted empty
        // entry.
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return dialog.GetValue().utf8_string();
    }

    std::optional<int> choose_one(wxWindow* parent, const std::string& message, const std::string& caption,
                                  const std::vector<std::string>& choices) override {
        wxArrayString labels;
        for (const auto& choice : choices) labels.Add(wx_text(choice));
        wxSingleChoiceDialog dialog(parent, wx_text(message), wx_text(caption), labels);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        // The labels were added in the order of choices, so the selected position indexes straight
        // into that vector.
        return dialog.GetSelection();
    }

    void notify(wxWindow* parent, const std::string& text, const std::string& caption) override {
        wxMessageDialog dialog(parent, wx_text(text), wx_text(caption), wxOK | wxICON_INFORMATION);
        dialog.ShowModal();
    }
};

class RealSound final : public SoundService {
public:
    // The SoundManager checks at construction whether this path is an existing regular file; if it
    // is not, every call below does nothing.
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
    // Default-constructed over espeak-ng playback, this speaker has no engine unless
    // EspeakEngine::set_up_process() has already succeeded, and then say() does nothing and
    // available() is false.
    Speaker speaker_;
};

class DefaultBrowser final : public BrowserService {
public:
    void open_url(const std::string& url) override {
        // The wxLogNull silences wx logging until the end of this scope, and the launch result is
        // ignored.
        wxLogNull quiet;  // a browser that does not start is not reported
        wxLaunchDefaultBrowser(wx_text(url));
    }
};

}  // namespace

FrameServices real_services() {
    FrameServices services;
    // Each call builds a new RealSound, and with it a new SoundManager that opens the audio
    // device.
    services.make_sound = [](const std::filesystem::path& sfx_zip) -> std::unique_ptr<SoundService> {
        return std::make_unique<RealSound>(sfx_zip);
    };
    services.make_speaker = []() -> std::unique_ptr<SpeechService> { return std::make_unique<RealSpeech>(); };
    services.dialogs = std::make_unique<WxDialogs>();
    services.browser = std::make_unique<DefaultBrowser>();
    return services;
}

// Delegates to the constructor that takes FrameServices, which can be given other services in
// place of these real ones.
LemonadeFrame::LemonadeFrame() : LemonadeFrame(real_services()) {}
