// Sound and speech that start on threads of their own, so the window shows
// without waiting for the audio libraries, the audio device or the speech
// engine.  Nothing the player meets can tell: every sound call is carried
// out, in the order made, as soon as the sound is up, and a speech call waits
// until the engine is up (so with speech on the start menu is still spoken
// before the window shows).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "audio_module.h"
#include "frame_services.h"

class DeferredSound final : public SoundService {
public:
    // make runs on the sound's own thread and may give nullptr (no sound);
    // it may wait for something that hurry starts, which the destructor calls.
    using Maker = std::function<std::unique_ptr<ModuleSound>()>;
    explicit DeferredSound(Maker make, std::function<void()> hurry = {});
    // Carries out what was asked, then ends the sound and its thread.
    ~DeferredSound() override;
    DeferredSound(const DeferredSound&) = delete;
    DeferredSound& operator=(const DeferredSound&) = delete;

    void play_sfx(const std::string& key, double volume) override;
    // The track is drawn here, on the caller's thread, in its place among the
    // program's other draws; once the sound is known to be off, none is drawn.
    void play_random_music() override;
    void stop_music() override;
    void set_music_volume(double vol) override;

    // True once the sound is known to be off: no module, device or archive.
    bool known_off() const { return state_ == State::off; }

private:
    using Call = std::function<void(ModuleSound&)>;
    void post(Call call);
    void run(const Maker& make);

    enum class State { starting, on, off };
    std::atomic<State> state_{State::starting};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Call> calls_;
    bool closing_ = false;
    std::function<void()> hurry_;
    std::thread worker_;
};

// The speech's stand-in when the game's own sound and speech module is
// missing: unavailable, and it says why.
class MissingModuleSpeech final : public SpeechService {
public:
    bool available() const override { return false; }
    bool module_missing() const override { return true; }
    std::vector<std::string> voice_names() const override { return {}; }
    void say(const std::string&, int, double, int) override {}
    void stop() override {}
};

class DeferredSpeech final : public SpeechService {
public:
    // Asks for a step to run on the window's thread and waits until it has
    // run there; false when the speech is ended first (the step then never
    // runs).  The maker gets it for what must not run on its own thread.
    using OnWindow = std::function<bool(const std::function<void()>& step)>;
    // make runs on a thread of its own and may give nullptr (no speech); it
    // may wait for something that hurry starts, which every call below makes
    // first, so a call never waits on a start that nobody made.  post queues
    // a call for the window's event loop, from any thread; a step is posted
    // there, or run by the window's thread itself when it waits for the
    // engine (then the loop is not running), whichever comes first.  This
    // object is made, used and ended on the window's thread.
    using Maker = std::function<std::unique_ptr<SpeechService>(const OnWindow& on_window)>;
    using Post = std::function<void(std::function<void()> call)>;
    explicit DeferredSpeech(Maker make, std::function<void()> hurry = {}, Post post = {});
    // Ends the making without waiting for the window's loop: a step not yet
    // run is dropped.
    ~DeferredSpeech() override;
    DeferredSpeech(const DeferredSpeech&) = delete;
    DeferredSpeech& operator=(const DeferredSpeech&) = delete;

    // Each waits until the engine is up (or known to be missing).
    bool available() const override;
    bool module_missing() const override;
    std::vector<std::string> voice_names() const override;
    void say(const std::string& text, int rate, double volume, int voice_index) override;
    void stop() override;

private:
    // Shared with the maker's thread and with the calls posted to the
    // window's loop, which may outlive this object.
    struct Making {
        std::mutex mutex;
        std::condition_variable changed;
        std::function<void()> step;  // asked for and not yet run
        enum class Step { none, asked, running, done, dropped } step_state = Step::none;
        bool ending = false;
        bool made = false;
        std::unique_ptr<SpeechService> engine;
        // Runs the step asked for, if any; on the window's thread only.
        void run_step();
        bool on_window(const std::function<void()>& step, const Post& post, const std::shared_ptr<Making>& self);
    };

    SpeechService* engine() const;

    std::function<void()> hurry_;
    std::shared_ptr<Making> making_;
    std::thread worker_;
    mutable std::unique_ptr<SpeechService> engine_;
    mutable std::once_flag taken_;
};
