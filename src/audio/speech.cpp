#include "speech.h"

#include <espeak-ng/espeak_ng.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// espeak-ng and the sound libraries beneath it write their complaints (no
// sound card, no server) straight to the standard streams.  The game prints
// nothing, so while we are inside espeak-ng both streams lead to /dev/null.
// That changes the streams of every thread, so it is done only in the calls
// the program makes on its main thread: the set-up and the speaking.  Making
// an engine and listing the voices run on a worker and are not muted; they
// print nothing (measured without a sound card: only the playing itself
// prints, ALSA's "cannot find card" lines).
class MutedStream {
public:
    explicit MutedStream(int fd) : fd_(fd) {
        saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (saved_ < 0) return;
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0 || ::dup2(null_fd, fd_) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
        if (null_fd >= 0) ::close(null_fd);
    }
    ~MutedStream() {
        if (saved_ < 0) return;
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    MutedStream(const MutedStream&) = delete;
    MutedStream& operator=(const MutedStream&) = delete;

private:
    int fd_;
    int saved_ = -1;
};

class Muted {
public:
    Muted() = default;
    // What espeak-ng left in the buffers goes to /dev/null as well.
    ~Muted() { std::fflush(nullptr); }
    Muted(const Muted&) = delete;
    Muted& operator=(const Muted&) = delete;

private:
    // Whatever was written before goes out where it belongs.
    struct Flushed {
        Flushed() { std::fflush(nullptr); }
    } flushed_;
    MutedStream out_{STDOUT_FILENO};
    MutedStream err_{STDERR_FILENO};
};

// The language of the game's texts, as espeak-ng names it.
const char* const GAME_LANGUAGE = "en";

// Where memory output collects samples while an utterance is synthesised.
std::vector<short>* collecting = nullptr;

int collect_samples(short* wav, int count, espeak_EVENT*) {
    if (collecting == nullptr || wav == nullptr || count <= 0) return 0;
    try {
        collecting->insert(collecting->end(), wav, wav + count);
        return 0;
    } catch (...) {
        return 1;  // stops the synthesis
    }
}

// Set once by EspeakEngine::set_up_process(); the release and acquire order
// what the set-up wrote before the engines made on other threads read it.
std::atomic<bool> espeak_ready{false};

// The output mode espeak-ng was last set to; -1 when unknown.
int current_mode = -1;

int mode_for(EspeakEngine::Output output) {
    return output == EspeakEngine::Output::playback
               ? ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO
               : ENOUTPUT_MODE_SYNCHRONOUS;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "English (Great Britain), en-gb": espeak-ng's name of the voice and the
// code of the language it speaks first.
std::string display_name(const espeak_VOICE& voice) {
    std::string name = voice.name != nullptr ? voice.name : "";
    std::replace(name.begin(), name.end(), '_', ' ');
    name = trimmed(std::move(name));
    if (name.empty()) name = voice.identifier;
    // languages: a priority byte, then a language code and its 0, repeated;
    // a priority of 0 ends the list.
    const char* languages = voice.languages;
    if (languages != nullptr && languages[0] != 0 && languages[1] != 0) {
        name += ", ";
        name += languages + 1;
    }
    return name;
}

std::vector<SpeechVoice> read_voices(std::unique_ptr<SpeechEngine>& engine) noexcept {
    if (!engine) return {};
    try {
        std::vector<SpeechVoice> listed;
        if (engine->list_voices(listed)) return listed;
    } catch (...) {
    }
    engine.reset();
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------

bool EspeakEngine::set_up_process() noexcept {
    static const bool ready = []() noexcept {
        try {
            Muted muted;
            espeak_ng_InitializePath(nullptr);
            espeak_ng_ERROR_CONTEXT context = nullptr;
            const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
            espeak_ng_ClearErrorContext(&context);
            if (status != ENS_OK) return false;
            espeak_SetSynthCallback(collect_samples);
            return true;
        } catch (...) {
            return false;
        }
    }();
    if (ready) espeak_ready.store(true, std::memory_order_release);
    return ready;
}

std::unique_ptr<EspeakEngine> EspeakEngine::create(Output output) noexcept {
    try {
        if (!espeak_ready.load(std::memory_order_acquire)) return nullptr;
        std::unique_ptr<EspeakEngine> engine(new EspeakEngine(output));
        if (!engine->use_output()) return nullptr;
        return engine;
    } catch (...) {
        return nullptr;
    }
}

bool EspeakEngine::use_output() const {
    const int mode = mode_for(output_);
    if (mode == current_mode) return true;
    current_mode = -1;  // a failed switch may leave espeak-ng half-way
    if (espeak_ng_InitializeOutput(static_cast<espeak_ng_OUTPUT_MODE>(mode), 0, nullptr) != ENS_OK)
        return false;
    current_mode = mode;
    return true;
}

int EspeakEngine::sample_rate() const { return espeak_ng_GetSampleRate(); }

bool EspeakEngine::list_voices(std::vector<SpeechVoice>& voices) {
    // All voices except variants and MBROLA voices, sorted by language and
    // name: the same order on every start.
    const espeak_VOICE** listed = espeak_ListVoices(nullptr);
    voices.clear();
    if (listed == nullptr) return true;
    for (; *listed != nullptr; ++listed) {
        const espeak_VOICE& voice = **listed;
        if (voice.identifier == nullptr || voice.identifier[0] == 0) continue;
        voices.push_back({voice.identifier, display_name(voice)});
    }
    // That order starts with Afrikaans.  The game's texts are English, and
    // voice 0 is what a new player hears, so the voice espeak-ng itself picks
    // for English goes first; the others keep their order behind it.  (The
    // listing below replaces the one above, whose names were copied.)
    espeak_VOICE english{};
    english.languages = GAME_LANGUAGE;
    const espeak_VOICE** best = espeak_ListVoices(&english);
    for (; best != nullptr && *best != nullptr; ++best) {
        if ((*best)->identifier == nullptr) continue;
        const std::string id = (*best)->identifier;
        const auto found =
            std::find_if(voices.begin(), voices.end(), [&](const SpeechVoice& voice) { return voice.id == id; });
        if (found == voices.end()) continue;  // a variant or an MBROLA voice: not offered
        std::rotate(voices.begin(), found, found + 1);
        break;
    }
    return true;
}

bool EspeakEngine::select_voice(const std::string& id) {
    Muted muted;
    return espeak_ng_SetVoiceByName(id.c_str()) == ENS_OK;
}

bool EspeakEngine::set_rate(int words_per_minute) {
    Muted muted;
    return espeak_ng_SetParameter(espeakRATE, words_per_minute, 0) == ENS_OK;
}

bool EspeakEngine::set_volume(double volume) {
    // espeak-ng's volume runs from 0 to 200, with 100 its normal loudness.
    if (!std::isfinite(volume) || volume < 0.0 || volume > 2.0) return false;
    Muted muted;
    return espeak_ng_SetParameter(espeakVOLUME, static_cast<int>(std::lround(volume * 100.0)), 0) ==
           ENS_OK;
}

bool EspeakEngine::hand_over(const std::string& text) {
    pending_.push_back(text);
    return true;
}

bool EspeakEngine::speak_and_wait() {
    std::vector<std::string> texts = std::move(pending_);
    pending_.clear();
    samples_.clear();
    Muted muted;
    if (!use_output()) return false;
    collecting = output_ == Output::memory ? &samples_ : nullptr;
    bool spoken = true;
    for (const auto& text : texts) {
        // Synchronous output: returns when the text has been played (or
        // synthesised into samples_), or at once when the device fails.
        const espeak_ng_STATUS status = espeak_ng_Synthesize(
            text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        if (status != ENS_OK) {
            spoken = false;
            break;
        }
    }
    collecting = nullptr;
    return spoken;
}

bool EspeakEngine::stop() {
    pending_.clear();
    Muted muted;
    return espeak_ng_Cancel() == ENS_OK;
}

// ---------------------------------------------------------------------------

Speaker::Speaker() : Speaker(EspeakEngine::create(EspeakEngine::Output::playback)) {}

Speaker::Speaker(std::unique_ptr<SpeechEngine> created)
    : engine(std::move(created)), voices(read_voices(engine)), available(engine != nullptr) {}

std::vector<std::string> Speaker::voice_names() const {
    std::vector<std::string> names;
    names.reserve(voices.size());
    for (const auto& voice : voices) names.push_back(voice.name);
    return names;
}

void Speaker::say(const std::string& text, int rate, double volume, int voice_index) {
    if (!engine || text.empty()) return;
    try {
        // Each step needs the one before; the first failure ends the call.
        if (!voices.empty()) {
            const int last = static_cast<int>(voices.size()) - 1;
            const int index = std::max(std::min(voice_index, last), 0);
            if (!engine->select_voice(voices[static_cast<std::size_t>(index)].id)) return;
        }
        if (!engine->set_rate(rate)) return;
        if (!engine->set_volume(std::max(std::min(volume, 1.0), 0.0))) return;
        if (!engine->hand_over(text)) return;
        engine->speak_and_wait();
    } catch (...) {
    }
}

void Speaker::stop() {
    if (!engine) return;
    try {
        engine->stop();
    } catch (...) {
    }
}
