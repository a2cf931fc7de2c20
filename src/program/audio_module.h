// What the audio module offers the program.  Sound and speech, with SDL,
// SDL_mixer, libzip and espeak-ng beneath them, are built into a module of
// their own, AUDIO_MODULE_FILE beside the executable, which the program loads
// on a thread of its own while the toolkit starts and the window is built:
// the dozens of libraries the audio libraries pull in are then no longer
// loaded before the window can show.  The module's objects are used only
// through virtual calls, so the program links none of its code.
#pragma once

#include <memory>
#include <string>

#include "frame_services.h"

inline constexpr const char* AUDIO_MODULE_FILE = "librozezazo_audio.so";
// The module's one exported symbol: a function returning its AudioModule.
inline constexpr const char* AUDIO_MODULE_ENTRY = "rozezazo_audio_module";

// The sound of the module: SoundManager's calls, the music track named by
// the caller (who draws it from the program's random source).
class ModuleSound {
public:
    virtual ~ModuleSound() = default;
    // False when the audio device or the archive was missing at construction.
    virtual bool enabled() const = 0;
    virtual void play_sfx(const std::string& key, double volume) = 0;
    // Starts the track with that archive entry name (one of MUSIC_TRACKS).
    virtual void play_music(const std::string& entry) = 0;
    virtual void stop_music() = 0;
    virtual void set_music_volume(double vol) = 0;
};

struct AudioModule {
    // The archive's path; never null (a silent sound without audio).
    std::unique_ptr<ModuleSound> (*make_sound)(const std::string& sfx_zip);
    // The speech's set-up, once per process: espeak-ng switches the
    // process's character locale, so this runs on the window's thread, never
    // on a worker, and before make_speaker.  False when there is no engine.
    bool (*set_up_speech)();
    // The speech over espeak-ng, playing to the sound device; it changes
    // nothing process-wide and may run on any thread.  Unavailable when the
    // set-up has not succeeded.
    std::unique_ptr<SpeechService> (*make_speaker)();
};

using AudioModuleEntry = const AudioModule* (*)();
