/*
 * Checks how Speaker drives a SpeechEngine, first against FakeEngine, which logs every call into
 * an EngineLog and fails one named operation on request, then against the real espeak-ng engine
 * rendering into memory. The fake tests pin down these rules: a speaker lists voices once on
 * creation, sends voice, rate, volume, text and speak in that order on each say, stops at the
 * first failing step and keeps the engine. They also expect out-of-range voice indexes and volumes
 * to be clamped. The espeak tests compare sample counts and peaks between requests, because the
 * engine's output varies slightly from run to run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "speech.h"

namespace {

// What a fake engine was asked to do, in order, and which operation fails.
struct EngineLog {
    // Each entry is the operation name, followed by a space and its argument when the argument is
    // not empty, e.g. "rate 175" or "speak".
    std::vector<std::string> calls;
    // Compared exactly with the operation name in record; a value that names no operation lets
    // every call succeed.
    std::string failing;       // "list", "voice", "rate", "volume", "text", "speak" or "stop"
    // Chooses how the failing operation fails: by throwing std::runtime_error or by returning
    // false.
    bool fails_by_throwing = false;
};

// Holds the log by reference, so the EngineLog must outlive the Speaker that owns this engine.
class FakeEngine : public SpeechEngine {
public:
    FakeEngine(EngineLog& log, std::vector<SpeechVoice> voices) : log_(log), voices_(std::move(voices)) {}

    // The vector is filled before the call is recorded, so even a failing list hands back voices;
    // the tests expect Speaker to ignore them then.
    bool list_voices(std::vector<SpeechVoice>& voices) override {
        voices = voices_;
        return record("list", "");
    }
    bool select_voice(const std::string& id) override { return record("voice", id); }
    bool set_rate(int words_per_minute) override { return record("rate", std::to_string(words_per_minute)); }
    bool set_volume(double volume) override {
        std::ostringstream text;
        // Default stream formatting drops trailing zeros, so 1.0 is logged as "volume 1" and 0.25
        // as "volume 0.25", as the expected calls assume.
        text << volume;
        return record("volume", text.str());
    }
    bool hand_over(const std::string& text) override { return record("text", text); }
    bool speak_and_wait() override { return record("speak", ""); }
    bool stop() override { return record("stop", ""); }

private:
    // Logs the call before deciding whether it fails, so a failing step still appears as the last
    // entry of the log.
    bool record(const std::string& operation, const std::string& argument) {
        log_.calls.push_back(argument.empty() ? operation : operation + " " + argument);
        if (operation != log_.failing) return true;
        if (log_.fails_by_throwing) throw std::runtime_error("engine failed");
        return false;
    }

    EngineLog& log_;
    std::vector<SpeechVoice> voices_;
};

// Voice 0 is id-a and the last voice, index 2, is id-c; the clamping tests rely on this order.
const std::vector<SpeechVoice> THREE_VOICES = {
    {"id-a", "Voice A, en"}, {"id-b", "Voice B, fr"}, {"id-c", "Voice C, de"}};

using Calls = std::vector<std::string>;

// Speaker takes ownership of the fake engine, and the engine lists its voices as soon as the
// Speaker is built.
Speaker fake_speaker(EngineLog& log, std::vector<SpeechVoice> voices = THREE_VOICES) {
    return Speaker(std::make_unique<FakeEngine>(log, std::move(voices)));
}

}  // namespace

// ---------------------------------------------------------------------------
// The speaker's rules, over a fake engine.

TEST(SpeakerRules, WithoutAnEngineNothingHappens) {
    // A null engine must leave the speaker unavailable, and say and stop must then do nothing
    // without crashing.
    Speaker speaker(nullptr);
    EXPECT_FALSE(speaker.available);
    EXPECT_TRUE(speaker.voice_names().empty());
    speaker.say("Hello");
    speaker.stop();
}

TEST(SpeakerRules, AVoiceListThatCannotBeReadLeavesNoEngine) {
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "throws" : "answers false");
        // Only "list" is logged: after a failed listing, neither say nor stop reaches the engine
        // again.
        EngineLog log{{}, "list", throwing};
        Speaker speaker = fake_speaker(log);
        EXPECT_FALSE(speaker.available);
        EXPECT_TRUE(speaker.voice_names().empty());
        speaker.say("Hello");
        speaker.stop();
        EXPECT_EQ(log.calls, Calls{"list"});
    }
}

TEST(SpeakerRules, ListsTheEnginesVoiceNamesInItsOrder) {
    EngineLog log;
    Speaker speaker = fake_speaker(log);
    EXPECT_TRUE(speaker.available);
    EXPECT_EQ(speaker.voice_names(), (std::vector<std::string>{"Voice A, en", "Voice B, fr", "Voice C, de"}));
}

// Both the default and the explicit-argument forms must return before any engine call, so only the
// listing made at construction remains.
TEST(SpeakerRules, EmptyTextDoesNotTouchTheEngine) {
    EngineLog log;
    Speaker speaker = fake_speaker(log);
    speaker.say("");
    speaker.say("", 300, 0.5, 2);
    EXPECT_EQ(log.calls, Calls{"list"});
}

TEST(SpeakerRules, SpeaksWithVoiceRateAndVolumeInOrder) {
    EngineLog log;
    Speaker speaker = fake_speaker(log);
    speaker.say("Hello");
    // Default settings appear here: voice 0 (id-a), rate 175, volume 1.
    EXPECT_EQ(log.calls, (Calls{"list", "voice id-a", "rate 175", "volume 1", "text Hello", "speak"}));
}

TEST(SpeakerRules, VoiceIndexIsLimitedToTheList) {
    struct Case {
        int index;
        std::string voice;
    };
    // Indexes are clamped into [0, 2]: 5, 3 and INT_MAX pick id-c, while -1 and INT_MIN pick id-a,
    // with no overflow at the extremes.
    const Case cases[] = {{5, "id-c"},       {-1, "id-a"},      {1, "id-b"},     {0, "id-a"},
                          {2, "id-c"},       {3, "id-c"},       {INT_MAX, "id-c"}, {INT_MIN, "id-a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EngineLog log;
        Speaker speaker = fake_speaker(log);
        speaker.say("Hi", 175, 1.0, c.index);
        // log.calls[1] is the first call after the construction-time "list".
        ASSERT_GE(log.calls.size(), 2u);
        EXPECT_EQ(log.calls[1], "voice " + c.voice);
    }
}

TEST(SpeakerRules, WithoutVoicesTheEngineKeepsItsVoice) {
    EngineLog log;
    // With an empty voice list the speaker is still available, and select_voice is skipped even
    // for index 2.
    Speaker speaker = fake_speaker(log, {});
    EXPECT_TRUE(speaker.available);
    EXPECT_TRUE(speaker.voice_names().empty());
    speaker.say("Hi", 175, 1.0, 2);
    EXPECT_EQ(log.calls, (Calls{"list", "rate 175", "volume 1", "text Hi", "speak"}));
}

TEST(SpeakerRules, VolumeIsLimitedAndRateIsPassedUnchanged) {
    struct Case {
        int rate;
        double volume;
        std::string rate_call, volume_call;
    };
    // Volume is clamped to [0, 1] (1.5 becomes 1 and -0.2 becomes 0), while rates of 10 and 600
    // reach the engine unchanged.
    const Case cases[] = {
        {175, 1.5, "rate 175", "volume 1"},  {175, -0.2, "rate 175", "volume 0"},
        {600, 0.5, "rate 600", "volume 0.5"}, {50, 0.0, "rate 50", "volume 0"},
        {10, 1.0, "rate 10", "volume 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate_call + ", " + c.volume_call);
        EngineLog log;
        Speaker speaker = fake_speaker(log);
        speaker.say("Hi", c.rate, c.volume, 0);
        EXPECT_EQ(log.calls, (Calls{"list", "voice id-a", c.rate_call, c.volume_call, "text Hi", "speak"}));
    }
}

TEST(SpeakerRules, TheFirstFailingStepEndsTheCallSilently) {
    const Calls all = {"voice id-a", "rate 175", "volume 1", "text Hi", "speak"};
    const std::string steps[] = {"voice", "rate", "volume", "text", "speak"};
    // Each of the five steps is made to fail in both ways, ten runs in all.
    for (std::size_t failing = 0; failing < std::size(steps); ++failing) {
        for (bool throwing : {false, true}) {
            SCOPED_TRACE(steps[failing] + (throwing ? " throws" : " answers false"));
            EngineLog log{{}, steps[failing], throwing};
            Speaker speaker = fake_speaker(log);
            EXPECT_NO_THROW(speaker.say("Hi"));
            Calls expected{"list"};
            // Expects "list" followed by the steps up to and including the failing one; e.g. a
            // failing "volume" at index 2 gives list, voice, rate, volume.
            expected.insert(expected.end(), all.begin(), all.begin() + static_cast<long>(failing) + 1);
            EXPECT_EQ(log.calls, expected);
            // The engine stays in use: the next call tries again from the start.
            EXPECT_TRUE(speaker.available);
            log.calls.clear();
            speaker.say("Hi");
            // The same step fails again on this second call, but the log must begin with the voice
            // step, not resume where the first call stopped.
            EXPECT_EQ(log.calls.front(), "voice id-a");
        }
    }
}

TEST(SpeakerRules, SettingsAreSetAgainOnEveryCall) {
    EngineLog log;
    Speaker speaker = fake_speaker(log);
    speaker.say("One", 200, 0.25, 2);
    speaker.say("Two", 200, 0.25, 2);
    speaker.say("Three", 90, 1.0, 0);
    // The second call repeats identical settings, so the speaker must not skip any setting that is
    // already in place.
    EXPECT_EQ(log.calls, (Calls{"list",
                                "voice id-c", "rate 200", "volume 0.25", "text One", "speak",
                                "voice id-c", "rate 200", "volume 0.25", "text Two", "speak",
                                "voice id-a", "rate 90", "volume 1", "text Three", "speak"}));
}

TEST(SpeakerRules, TextIsHandedOverUnchanged) {
    EngineLog log;
    Speaker speaker = fake_speaker(log);
    // Leading and trailing spaces, LF and CRLF, markup-like characters and non-ASCII bytes must
    // all reach hand_over byte for byte.
    const std::string text = "  Line one\nLine two\r\n<b>$1.50</b> & 100% caf\xc3\xa9  ";
    speaker.say(text);
    ASSERT_EQ(log.calls.size(), 6u);
    // Index 4 is the text call: list, voice, rate, volume, text.
    EXPECT_EQ(log.calls[4], "text " + text);
}

TEST(SpeakerRules, StopAsksTheEngineAndSwallowsItsFailure) {
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "throws" : "answers false");
        EngineLog log{{}, "stop", throwing};
        Speaker speaker = fake_speaker(log);
        // stop must forward to the engine once and contain both a false return and an exception.
        EXPECT_NO_THROW(speaker.stop());
        EXPECT_EQ(log.calls, (Calls{"list", "stop"}));
    }
}

// ---------------------------------------------------------------------------
// espeak-ng itself, synthesising into memory.

namespace {

// Keeps a raw pointer to the engine before its ownership moves into the Speaker, so the tests can
// read samples; the pointer is valid only while speaker lives.
struct MemorySpeaker {
    EspeakEngine* engine = nullptr;
    std::unique_ptr<Speaker> speaker;

    MemorySpeaker() {
        // Called before create on each construction, so the tests also rely on repeated set-up
        // calls being accepted.
        EspeakEngine::set_up_process();
        auto created = EspeakEngine::create(EspeakEngine::Output::memory);
        engine = created.get();
        speaker = std::make_unique<Speaker>(std::move(created));
    }

    std::vector<short> say(const std::string& text, int rate, double volume, int voice_index) {
        speaker->say(text, rate, volume, voice_index);
        // The tests treat this as the samples of the latest say alone, comparing it call by call.
        return engine->samples();
    }
};

int peak(const std::vector<short>& samples) {
    int highest = 0;
    // Widening to int before abs keeps -32768 representable as 32768.
    for (short sample : samples) highest = std::max(highest, std::abs(static_cast<int>(sample)));
    return highest;
}

int index_of(const std::vector<std::string>& names, const std::string& name) {
    const auto at = std::find(names.begin(), names.end(), name);
    // Returns -1 when the name is absent; callers assert the index is not negative before using
    // it.
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// espeak-ng adds a little noise of its own, so the same request never gives
// exactly the same samples twice; lengths and peaks agree within a few percent.
bool near(double a, double b, double fraction) { return std::abs(a - b) <= fraction * std::max(a, b); }

// Long enough to take more than a second at rate 175, which FasterRateGivesShorterSpeech asserts.
const std::string SENTENCE = "Fresh lemonade, fifty cents a cup, on a sunny afternoon.";

}  // namespace

TEST(EspeakSpeaker, ListsItsVoicesInTheSameOrderEveryTime) {
    MemorySpeaker first;
    ASSERT_NE(first.engine, nullptr);
    ASSERT_TRUE(first.speaker->available);
    const auto names = first.speaker->voice_names();
    ASSERT_GT(names.size(), 1u);

    MemorySpeaker second;
    // The default-constructed Speaker is the playing one; it must list the same voices as the
    // memory engines.
    Speaker playing;
    EXPECT_EQ(second.speaker->voice_names(), names);
    EXPECT_TRUE(playing.available);
    EXPECT_EQ(playing.voice_names(), names);

    // Each name tells the voice and its language, and no two are alike.
    EXPECT_GE(index_of(names, "English (America), en-us"), 0);
    EXPECT_GE(index_of(names, "French (France), fr-fr"), 0);
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, adjacent_find finds a pair only if two names are equal, so reaching the end
    // proves every name is unique.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const auto& name : names) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find('_'), std::string::npos) << name;
        EXPECT_NE(name.front(), ' ') << name;
    }
}

TEST(EspeakSpeaker, VoiceZeroIsEspeaksEnglishVoice) {
    MemorySpeaker memory;
    ASSERT_NE(memory.engine, nullptr);
    const auto names = memory.speaker->voice_names();
    ASSERT_GT(names.size(), 2u);
    // English first, then espeak-ng's own order, which starts with Afrikaans;
    // the English voice is not listed twice.
    EXPECT_EQ(names[0].rfind("English", 0), 0u) << names[0];
    EXPECT_EQ(names[1], "Afrikaans, af");
    // The English voice must appear exactly once, not again in espeak-ng's own order.
    EXPECT_EQ(std::count(names.begin(), names.end(), names[0]), 1);

    // Voice 0 reads the welcome as the engine's English voice does, and not
    // as the Afrikaans one.
    const std::string welcome =
        "Welcome! Use the up and down arrow keys to browse the menu below, and press Enter to choose an option.";
    const auto first = memory.say(welcome, 175, 1.0, 0);
    // Drives the engine directly with voice "en" and the same settings, giving the reference that
    // voice 0 must match within 1%.
    ASSERT_TRUE(memory.engine->select_voice("en"));
    ASSERT_TRUE(memory.engine->set_rate(175));
    ASSERT_TRUE(memory.engine->set_volume(1.0));
    ASSERT_TRUE(memory.engine->hand_over(welcome));
    ASSERT_TRUE(memory.engine->speak_and_wait());
    const auto english = memory.engine->samples();
    const auto afrikaans = memory.say(welcome, 175, 1.0, 1);
    ASSERT_FALSE(english.empty());
    EXPECT_TRUE(near(first.size(), english.size(), 0.01)) << first.size() << " vs " << english.size();
    // Afrikaans must differ from the English length by more than 5%, which shows index 1 really
    // changes the voice.
    EXPECT_FALSE(near(afrikaans.size(), english.size(), 0.05)) << afrikaans.size() << " vs " << english.size();
}

TEST(EspeakSpeaker, FasterRateGivesShorterSpeech) {
    MemorySpeaker memory;
    ASSERT_NE(memory.engine, nullptr);
    const auto normal = memory.say(SENTENCE, 175, 1.0, 0);
    const auto fast = memory.say(SENTENCE, 350, 1.0, 0);
    // More samples than one second's worth at the engine's sample rate.
    ASSERT_GT(normal.size(), static_cast<std::size_t>(memory.engine->sample_rate()));  // over a second
    // Doubling the rate must cut the length below 70%.
    EXPECT_LT(fast.size(), normal.size() * 7 / 10);
    // Saying it again at the first rate gives the first length again.
    const auto again = memory.say(SENTENCE, 175, 1.0, 0);
    EXPECT_TRUE(near(again.size(), normal.size(), 0.02)) << again.size() << " vs " << normal.size();
}

TEST(EspeakSpeaker, VolumeScalesTheLoudness) {
    MemorySpeaker memory;
    ASSERT_NE(memory.engine, nullptr);
    const int full = peak(memory.say(SENTENCE, 175, 1.0, 0));
    const int half = peak(memory.say(SENTENCE, 175, 0.5, 0));
    // Full volume must peak above 8000; half volume must land between 30% and 70% of that peak,
    // and zero volume must be silent.
    EXPECT_GT(full, 8000);
    EXPECT_LT(half, full * 7 / 10);
    EXPECT_GT(half, full * 3 / 10);
    EXPECT_EQ(peak(memory.say(SENTENCE, 175, 0.0, 0)), 0);
    // Above 1.0 is spoken at 1.0, not louder.
    const int above = peak(memory.say(SENTENCE, 175, 1.5, 0));
    EXPECT_TRUE(near(above, full, 0.05)) << above << " vs " << full;
}

TEST(EspeakSpeaker, DifferentVoicesSoundDifferent) {
    MemorySpeaker memory;
    ASSERT_NE(memory.engine, nullptr);
    const auto names = memory.speaker->voice_names();
    const int english = index_of(names, "English (America), en-us");
    const int french = index_of(names, "French (France), fr-fr");
    ASSERT_GE(english, 0);
    ASSERT_GE(french, 0);
    const auto in_english = memory.say(SENTENCE, 175, 1.0, english);
    const auto in_french = memory.say(SENTENCE, 175, 1.0, french);
    ASSERT_FALSE(in_english.empty());
    ASSERT_FALSE(in_french.empty());
    EXPECT_NE(in_english, in_french);
    // Besides different samples, the lengths must differ by more than 5%.
    EXPECT_FALSE(near(in_english.size(), in_french.size(), 0.05)) << in_english.size();
    // The voice is chosen again on each call, not left over from the last.
    const auto english_again = memory.say(SENTENCE, 175, 1.0, english);
    EXPECT_TRUE(near(english_again.size(), in_english.size(), 0.01)) << english_again.size();
}

TEST(EspeakSpeaker, PlaybackWithoutASoundDeviceIsSilentAndQuiet) {
    // Volume 0 keeps a machine that does have a sound device quiet as well.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Called again after earlier tests have set up the process, so a repeated set-up must still
    // report success.
    ASSERT_TRUE(EspeakEngine::set_up_process());
    Speaker playing;
    ASSERT_TRUE(playing.available);
    // Zero volume keeps this quiet, while stdout and stderr are captured to prove playback prints
    // nothing.
    playing.say("Hello.", 175, 0.0, 0);
    playing.stop();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    // espeak-ng is shared by the whole process: memory output still works after playback.
    MemorySpeaker memory;
    ASSERT_NE(memory.engine, nullptr);
    EXPECT_FALSE(memory.say("Hello.", 175, 1.0, 0).empty());
}
