// Sound and speech that start on threads of their own: calls made before
// they are up are kept, in order, and nothing waits on a start nobody made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deferred_audio.h"
#include "scripted_random.h"
#include "sound.h"

namespace {

// What the sound's thread was asked, in order, and on which thread.
struct SoundLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::thread::id thread;
    void add(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        thread = std::this_thread::get_id();
    }
};

class LoggedSound final : public ModuleSound {
public:
    LoggedSound(SoundLog& log, bool on) : log_(log), on_(on) {}
    ~LoggedSound() override { log_.add("closed"); }
    bool enabled() const override { return on_; }
    void play_sfx(const std::string& key, double volume) override {
        log_.add("sfx " + key + " " + std::to_string(volume).substr(0, 3));
    }
    void play_music(const std::string& entry) override { log_.add("music " + entry); }
    void stop_music() override { log_.add("stop"); }
    void set_music_volume(double vol) override { log_.add("volume " + std::to_string(vol).substr(0, 3)); }

private:
    SoundLog& log_;
    bool on_;
};

// A start that nobody has made yet: make waits until it is released.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> open{opened.get_future().share()};
    std::once_flag once;
    void release() {
        std::call_once(once, [this] { opened.set_value(); });
    }
};

TEST(DeferredSound, CallsMadeBeforeTheSoundIsUpAreCarriedOutInOrderOnItsThread) {
    SoundLog log;
    Gate gate;
    {
        ScriptedRandomScope random;
        random.source.pick(MUSIC_TRACKS.size(), 3);
        DeferredSound sound([&]() -> std::unique_ptr<ModuleSound> {
            gate.open.wait();
            return std::make_unique<LoggedSound>(log, true);
        });
        sound.set_music_volume(0.5);
        sound.play_random_music();
        // The track is drawn at once, on this thread, among the other draws.
        EXPECT_EQ(random.source.draws(), 1);
        sound.play_sfx("menu_appear", 0.5);
        sound.play_sfx("confirm", 0.6);
        sound.stop_music();
        EXPECT_TRUE(log.calls.empty());
        gate.release();
    }
    const std::vector<std::string> expected{"volume 0.5", "music sfx/r4.ogg", "sfx menu_appear 0.5",
                                            "sfx confirm 0.6", "stop", "closed"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_NE(log.thread, std::this_thread::get_id());
}

TEST(DeferredSound, OnceTheSoundIsKnownToBeOffNoTrackIsDrawnAndCallsAreDropped) {
    struct Case {
        const char* what;
        bool made, on;
    };
    const Case cases[] = {{"no audio module", false, false}, {"no device or archive", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundLog log;
        ScriptedRandomScope random;  // any draw fails the test
        {
            DeferredSound sound([&]() -> std::unique_ptr<ModuleSound> {
                if (!c.made) return nullptr;
                return std::make_unique<LoggedSound>(log, c.on);
            });
            sound.play_sfx("menu_appear", 0.5);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!sound.known_off() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(sound.known_off());
            sound.play_random_music();
            sound.play_sfx("error", 0.7);
        }
        // A sound that is off ignores the calls itself; none was lost on the way.
        std::vector<std::string> expected;
        if (c.made) expected = {"sfx menu_appear 0.5", "sfx error 0.7", "closed"};
        EXPECT_EQ(log.calls, expected);
    }
}

TEST(DeferredSound, EndingStartsWhatTheSoundWaitsFor) {
    SoundLog log;
    Gate gate;
    int hurried = 0;
    {
        DeferredSound sound(
            [&]() -> std::unique_ptr<ModuleSound> {
                gate.open.wait();
                return std::make_unique<LoggedSound>(log, true);
            },
            [&] {
                ++hurried;
                gate.release();
            });
        sound.play_sfx("intro", 1.0);
    }  // would never end if the destructor did not hurry
    EXPECT_EQ(hurried, 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"sfx intro 1.0", "closed"}));
}

// A speech engine that records what it was asked.
class LoggedSpeech final : public SpeechService {
public:
    explicit LoggedSpeech(std::vector<std::string>& log) : log_(log) {}
    bool available() const override { return true; }
    std::vector<std::string> voice_names() const override { return {"English, en", "Deutsch, de"}; }
    void say(const std::string& text, int rate, double, int voice) override {
        log_.push_back(text + " @" + std::to_string(rate) + " v" + std::to_string(voice));
    }
    void stop() override { log_.push_back("stop"); }

private:
    std::vector<std::string>& log_;
};

TEST(DeferredSpeech, TheFirstCallStartsTheEngineAndWaitsForIt) {
    std::vector<std::string> log;
    Gate gate;
    int hurried = 0;
    DeferredSpeech speech(
        [&](const DeferredSpeech::OnWindow&) -> std::unique_ptr<SpeechService> {
            gate.open.wait();
            return std::make_unique<LoggedSpeech>(log);
        },
        [&] {
            ++hurried;
            gate.release();
        });
    EXPECT_EQ(hurried, 0);
    // Spoken before the call returns, as the start menu is before the window shows.
    speech.say("Welcome!", 175, 1.0, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"Welcome! @175 v1"}));
    EXPECT_TRUE(speech.available());
    EXPECT_EQ(speech.voice_names(), (std::vector<std::string>{"English, en", "Deutsch, de"}));
    speech.stop();
    EXPECT_EQ(log.back(), "stop");
    EXPECT_EQ(hurried, 1);
}

TEST(DeferredSpeech, WithoutAnEngineItIsUnavailableAndSilent) {
    struct Case {
        const char* what;
        bool throws;
    };
    for (const Case c : {Case{"no audio module", false}, Case{"the engine's start throws", true}}) {
        SCOPED_TRACE(c.what);
        DeferredSpeech speech([&](const DeferredSpeech::OnWindow&) -> std::unique_ptr<SpeechService> {
            if (c.throws) throw std::runtime_error("no engine");
            return nullptr;
        });
        EXPECT_FALSE(speech.available());
        EXPECT_FALSE(speech.module_missing());
        EXPECT_TRUE(speech.voice_names().empty());
        speech.say("nothing", 175, 1.0, 0);
        speech.stop();
    }
}

TEST(DeferredSpeech, AnEngineNeverAskedForIsStillEndedCleanly) {
    std::vector<std::string> log;
    Gate gate;
    { DeferredSpeech speech([&](const DeferredSpeech::OnWindow&) -> std::unique_ptr<SpeechService> {
          gate.open.wait();
          return std::make_unique<LoggedSpeech>(log);
      },
      [&] { gate.release(); }); }
    EXPECT_TRUE(log.empty());
}

// The window's event loop as the tests run it: calls posted from any thread
// wait here until the test's thread, standing for the window's, runs them.
struct WindowLoop {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::function<void()>> calls;
    DeferredSpeech::Post post() {
        return [this](std::function<void()> call) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                calls.push_back(std::move(call));
            }
            posted.notify_all();
        };
    }
    // Runs everything posted so far; waits for the first call unless told not to.
    void run_posted(bool wait = true) {
        std::vector<std::function<void()>> now;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (wait) posted.wait(lock, [this] { return !calls.empty(); });
            now.swap(calls);
        }
        for (auto& call : now) call();
    }
};

// A test that would hang ends the program instead, with a message.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
                  std::fprintf(stderr, "deadlock: %s\n", what);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// What the maker and its window step saw.
struct StepLog {
    std::atomic<int> runs{0};
    std::thread::id step_thread, maker_thread;
    std::atomic<int> answer{-1};  // what on_window gave the maker: 1 true, 0 false
};

DeferredSpeech::Maker maker_with_a_window_step(StepLog& steps, std::vector<std::string>& log) {
    return [&steps, &log](const DeferredSpeech::OnWindow& on_window) -> std::unique_ptr<SpeechService> {
        steps.maker_thread = std::this_thread::get_id();
        const bool ran = on_window([&steps] {
            steps.step_thread = std::this_thread::get_id();
            ++steps.runs;
        });
        steps.answer = ran ? 1 : 0;
        if (!ran) return nullptr;
        return std::make_unique<LoggedSpeech>(log);
    };
}

TEST(DeferredSpeech, TheMakersWindowStepRunsOnceOnTheWindowsThreadNeverOnTheMakers) {
    struct Case {
        const char* what;
        bool loop_runs_first;  // the loop runs the posted step before the first call
        bool posts;            // there is a loop to post to
    };
    const Case cases[] = {
        {"the window waits for the speech before its loop runs", false, true},
        {"the window's loop runs the posted step", true, true},
        {"nothing to post to", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog watchdog(c.what);
        std::vector<std::string> log;
        StepLog steps;
        WindowLoop loop;
        {
            DeferredSpeech speech(maker_with_a_window_step(steps, log), {},
                                  c.posts ? loop.post() : DeferredSpeech::Post{});
            if (c.loop_runs_first) {
                loop.run_posted();
                EXPECT_EQ(steps.runs, 1);
            }
            // Spoken before the call returns, as the start menu is before the window shows.
            speech.say("Welcome!", 175, 1.0, 0);
            EXPECT_EQ(log, (std::vector<std::string>{"Welcome! @175 v0"}));
            EXPECT_TRUE(speech.available());
            // A step posted but run by the waiting window is not run again
            // when the loop comes to it.
            loop.run_posted(false);
        }
        EXPECT_EQ(steps.runs, 1);
        EXPECT_EQ(steps.answer, 1);
        EXPECT_EQ(steps.step_thread, std::this_thread::get_id());
        EXPECT_NE(steps.maker_thread, std::this_thread::get_id());
    }
}

TEST(DeferredSpeech, EndingWhileTheMakerWaitsForItsWindowStepDropsTheStep) {
    Watchdog watchdog("ending while the maker waits for its window step");
    std::vector<std::string> log;
    StepLog steps;
    WindowLoop loop;
    {
        DeferredSpeech speech(maker_with_a_window_step(steps, log), {}, loop.post());
        // The step is posted; the window's loop has ended and never runs it.
        std::unique_lock<std::mutex> lock(loop.mutex);
        loop.posted.wait(lock, [&] { return !loop.calls.empty(); });
    }
    EXPECT_EQ(steps.answer, 0);
    // A posted call that outlives the speech does nothing.
    loop.run_posted();
    EXPECT_EQ(steps.runs, 0);
    EXPECT_TRUE(log.empty());
}

TEST(DeferredSpeech, WithoutTheGamesModuleItSaysSo) {
    DeferredSpeech speech([](const DeferredSpeech::OnWindow&) -> std::unique_ptr<SpeechService> {
        return std::make_unique<MissingModuleSpeech>();
    });
    EXPECT_FALSE(speech.available());
    EXPECT_TRUE(speech.module_missing());
    EXPECT_TRUE(speech.voice_names().empty());
}

}  // namespace
