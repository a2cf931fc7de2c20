/*
 * Starts sound and speech on worker threads so nothing waits for them. DeferredSound's thread
 * builds the sound, then runs queued calls one by one in the order posted until the destructor
 * asks it to close. DeferredSpeech's thread runs the maker, which may ask for steps on the
 * window's thread through on_window; a step runs from a posted call or from engine() while the
 * window's thread waits there. Making is shared by pointer, so calls posted to the event loop can
 * outlive the speech object.
 */
#include "deferred_audio.h"

#include <string>
#include <utility>

#include "random_source.h"
#include "sound.h"

DeferredSound::DeferredSound(Maker make, std::function<void()> hurry)
    : hurry_(std::move(hurry)), worker_([this, make = std::move(make)] { run(make); }) {}

DeferredSound::~DeferredSound() {
    // make may be waiting for what hurry starts; without it, the join below could wait forever.
    if (hurry_) hurry_();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void DeferredSound::run(const Maker& make) {
    std::unique_ptr<ModuleSound> sound;
    try {
        sound = make();
    } catch (...) {
    }
    // Calls posted before this point are already queued and run once the loop starts; with no
    // sound they are taken off and skipped.
    state_ = sound && sound->enabled() ? State::on : State::off;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !calls_.empty(); });
        // The loop ends only when closing with an empty queue, so every call posted before
        // destruction still runs.
        if (calls_.empty()) break;  // closing, and everything asked is done
        Call call = std::move(calls_.front());
        calls_.pop_front();
        // Unlocked while the call runs, so post never waits on the audio device.
        lock.unlock();
        if (sound) {
            try {
                call(*sound);
            } catch (...) {
            }
        }
        lock.lock();
    }
    lock.unlock();
    sound.reset();  // the device closes on the thread that opened it
}

void DeferredSound::post(Call call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_one();
}

void DeferredSound::play_sfx(const std::string& key, double volume) {
    post([key, volume](ModuleSound& sound) { sound.play_sfx(key, volume); });
}

void DeferredSound::play_random_music() {
    // While the sound is still starting, the track is drawn and queued; only a known-off sound
    // skips the draw.
    if (state_ == State::off) return;
    std::string entry(choice(MUSIC_TRACKS));
    post([entry = std::move(entry)](ModuleSound& sound) { sound.play_music(entry); });
}

void DeferredSound::stop_music() {
    post([](ModuleSound& sound) { sound.stop_music(); });
}

void DeferredSound::set_music_volume(double vol) {
    post([vol](ModuleSound& sound) { sound.set_music_volume(vol); });
}

// ---------------------------------------------------------------------------

DeferredSpeech::DeferredSpeech(Maker make, std::function<void()> hurry, Post post)
    : hurry_(std::move(hurry)), making_(std::make_shared<Making>()) {
    // The thread holds Making, not this, so it stays valid for posted calls that outlive the
    // object.
    worker_ = std::thread([making = making_, make = std::move(make), post = std::move(post)] {
        std::unique_ptr<SpeechService> engine;
        try {
            engine = make([&](const std::function<void()>& step) { return making->on_window(step, post, making); });
        } catch (...) {
            engine.reset();
        }
        // made is set under the lock and announced, waking engine() whether or not a step is
        // pending.
        std::lock_guard<std::mutex> lock(making->mutex);
        making->engine = std::move(engine);
        making->made = true;
        making->changed.notify_all();
    });
}

bool DeferredSpeech::Making::on_window(const std::function<void()>& asked, const Post& post,
                                       const std::shared_ptr<Making>& self) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Once ending is set no one will run a step, so the maker is told at once instead of
        // waiting.
        if (ending) return false;
        step = asked;
        step_state = Step::asked;
    }
    changed.notify_all();
    if (post) {
        try {
            // The weak pointer makes a call that runs after Making is gone do nothing.
            post([weak = std::weak_ptr<Making>(self)] {
                if (auto making = weak.lock()) making->run_step();
            });
        } catch (...) {
            // Not posted: the window's thread runs it when it waits.
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The destructor turns only an asked step into dropped; a running step is waited for until
    // done.
    changed.wait(lock, [this] { return step_state == Step::done || step_state == Step::dropped; });
    return step_state == Step::done;
}

void DeferredSpeech::Making::run_step() {
    std::function<void()> running;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Only an asked step runs, so the posted call and engine() together run it once.
        if (step_state != Step::asked) return;
        running = std::move(step);
        step_state = Step::running;
    }
    try {
        running();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        step_state = Step::done;
    }
    changed.notify_all();
}

DeferredSpeech::~DeferredSpeech() {
    {
        std::lock_guard<std::mutex> lock(making_->mutex);
        making_->ending = true;
        // A step already running is left to finish; it cannot be dropped midway.
        if (making_->step_state == Making::Step::asked) making_->step_state = Making::Step::dropped;
    }
    making_->changed.notify_all();
    // The maker may be waiting for the module.
    if (hurry_) hurry_();
    worker_.join();
}

SpeechService* DeferredSpeech::engine() const {
    // Only the first call waits; later calls return the engine it took.
    std::call_once(taken_, [this] {
        if (hurry_) hurry_();
        Making& making = *making_;
        std::unique_lock<std::mutex> lock(making.mutex);
        for (;;) {
            // Wakes for either a finished maker or a step the maker waits on; the loop repeats
            // since a maker may ask for several steps.
            making.changed.wait(lock,
                                [&] { return making.made || making.step_state == Making::Step::asked; });
            if (making.made) break;
            // The maker waits for a step on this thread, whose loop is not
            // running now: it is run here.
            lock.unlock();
            making.run_step();
            lock.lock();
        }
        // The engine moves out of Making and is owned here from now on.
        engine_ = std::move(making.engine);
    });
    return engine_.get();
}

bool DeferredSpeech::available() const {
    SpeechService* speech = engine();
    return speech != nullptr && speech->available();
}

bool DeferredSpeech::module_missing() const {
    SpeechService* speech = engine();
    return speech != nullptr && speech->module_missing();
}

std::vector<std::string> DeferredSpeech::voice_names() const {
    SpeechService* speech = engine();
    return speech != nullptr ? speech->voice_names() : std::vector<std::string>{};
}

void DeferredSpeech::say(const std::string& text, int rate, double volume, int voice_index) {
    if (SpeechService* speech = engine()) speech->say(text, rate, volume, voice_index);
}

void DeferredSpeech::stop() {
    if (SpeechService* speech = engine()) speech->stop();
}
