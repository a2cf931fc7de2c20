#include "deferred_audio.h"

#include <string>
#include <utility>

#include "random_source.h"
#include "sound.h"

DeferredSound::DeferredSound(Maker make, std::function<void()> hurry)
    : hurry_(std::move(hurry)), worker_([this, make = std::move(make)] { run(make); }) {}

DeferredSound::~DeferredSound() {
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
    state_ = sound && sound->enabled() ? State::on : State::off;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !calls_.empty(); });
        if (calls_.empty()) break;  // closing, and everything asked is done
        Call call = std::move(calls_.front());
        calls_.pop_front();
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

DeferredSpeech::DeferredSpeech(Maker make, std::function<void()> hurry)
    : hurry_(std::move(hurry)),
      making_(std::async(std::launch::async, [make = std::move(make)]() -> std::unique_ptr<SpeechService> {
          try {
              return make();
          } catch (...) {
              return nullptr;
          }
      })) {}

DeferredSpeech::~DeferredSpeech() { engine(); }

SpeechService* DeferredSpeech::engine() const {
    std::call_once(taken_, [this] {
        if (hurry_) hurry_();
        engine_ = making_.get();
    });
    return engine_.get();
}

bool DeferredSpeech::available() const {
    SpeechService* speech = engine();
    return speech != nullptr && speech->available();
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
