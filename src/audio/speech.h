// Spoken output through a text-to-speech engine (espeak-ng).  Speech is an
// optional second voice beside the screen reader: when no engine can be made
// the speaker is simply unavailable, and every failure while speaking ends in
// silence.  Nothing here throws and nothing here prints.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One voice of the engine: the engine's own identifier (used to select it)
// and a name a player understands (shown in the voice list).
struct SpeechVoice {
    std::string id;
    std::string name;

    bool operator==(const SpeechVoice&) const = default;
};

// What the speaker needs of an engine.  Every operation answers false (or
// throws) when it fails; the speaker treats both alike.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Fills voices in the engine's own order, the same on every start; an
    // engine without voices leaves it empty and answers true.
    virtual bool list_voices(std::vector<SpeechVoice>& voices) = 0;
    virtual bool select_voice(const std::string& id) = 0;
    virtual bool set_rate(int words_per_minute) = 0;
    // 0.0 is silent, 1.0 the engine's normal loudness.
    virtual bool set_volume(double volume) = 0;
    // The text waits for the next speak_and_wait().
    virtual bool hand_over(const std::string& text) = 0;
    // Returns once everything handed over has been spoken.
    virtual bool speak_and_wait() = 0;
    virtual bool stop() = 0;
};

// The engine over espeak-ng.  espeak-ng keeps one global state per process:
// it is set up once, and every EspeakEngine shares it (voice, rate and volume
// included), so set them before each utterance.
class EspeakEngine : public SpeechEngine {
public:
    enum class Output {
        playback,  // to the sound device, waiting until it has been played
        memory,    // into samples(), without any device; for tests
    };

    // espeak-ng's set-up, once per process: it reads espeak-ng's data and
    // switches the process's character locale to UTF-8, which is not safe
    // while other threads use the locale.  So the program runs it on its main
    // thread, the one that owns what the whole process shares, before any
    // engine is made.  Later calls answer the first's result: false when
    // espeak-ng cannot be set up.
    static bool set_up_process() noexcept;

    // nullptr when espeak-ng is not set up (see set_up_process) or the
    // output cannot be had.  Changes nothing process-wide, so it may run on
    // any thread once the set-up has ended.
    static std::unique_ptr<EspeakEngine> create(Output output) noexcept;

    // espeak-ng's voice for English first, then every other voice in
    // espeak-ng's order (by language, then name); variants and MBROLA
    // voices are left out.
    bool list_voices(std::vector<SpeechVoice>& voices) override;
    bool select_voice(const std::string& id) override;
    bool set_rate(int words_per_minute) override;
    bool set_volume(double volume) override;
    bool hand_over(const std::string& text) override;
    bool speak_and_wait() override;
    bool stop() override;

    // Memory output: the mono 16-bit samples of the last speak_and_wait().
    const std::vector<short>& samples() const { return samples_; }
    int sample_rate() const;

private:
    explicit EspeakEngine(Output output) : output_(output) {}
    bool use_output() const;

    Output output_;
    std::vector<std::string> pending_;
    std::vector<short> samples_;
};

class Speaker {
public:
    // Over espeak-ng, playing to the sound device; without an engine unless
    // EspeakEngine::set_up_process() has succeeded.
    Speaker();
    // Over the given engine; nullptr stands for an engine that could not be made.
    explicit Speaker(std::unique_ptr<SpeechEngine> created);

    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    std::vector<std::string> voice_names() const;
    // Returns when the text has been spoken (or speaking failed).
    void say(const std::string& text, int rate = 175, double volume = 1.0, int voice_index = 0);
    void stop();

private:
    std::unique_ptr<SpeechEngine> engine;
    std::vector<SpeechVoice> voices;

public:
    // True exactly when there is an engine; read, not called.
    const bool available;
};
