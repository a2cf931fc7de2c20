// The audio module (librozezazo_audio.so): SoundManager and Speaker behind
// the interfaces the program uses.  Everything but the entry point is hidden.
#include "audio_module.h"

#include <SDL_thread.h>

#include "sound.h"
#include "speech.h"

namespace {

class RealSound final : public ModuleSound {
public:
    explicit RealSound(const std::string& sfx_zip) : manager_(std::make_unique<SoundManager>(sfx_zip)) {}
    // The sound is made and ended on a thread of the program's (see
    // DeferredSound), and SDL frees what it keeps per thread (its error
    // text) only on threads it made itself: it is freed here, after the device.
    ~RealSound() override {
        manager_.reset();
        SDL_TLSCleanup();
    }
    bool enabled() const override { return manager_->enabled(); }
    void play_sfx(const std::string& key, double volume) override { manager_->play_sfx(key, volume); }
    void play_music(const std::string& entry) override { manager_->play_music(entry); }
    void stop_music() override { manager_->stop_music(); }
    void set_music_volume(double vol) override { manager_->set_music_volume(vol); }

private:
    std::unique_ptr<SoundManager> manager_;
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

const AudioModule MODULE{
    [](const std::string& sfx_zip) -> std::unique_ptr<ModuleSound> { return std::make_unique<RealSound>(sfx_zip); },
    []() { return EspeakEngine::set_up_process(); },
    []() -> std::unique_ptr<SpeechService> { return std::make_unique<RealSpeech>(); },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const AudioModule* rozezazo_audio_module() { return &MODULE; }
