// Sound effects and looping background music, read from the game's own
// password-protected sound archive "sfx.zip".  Sound is an extra: when the
// audio device or the archive is missing every call quietly does nothing, and
// a single effect or track that cannot be read or decoded is skipped.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

// Password of the archive's entries (traditional PKWARE encryption).  It is a
// build setting: CMake's SFX_PASSWORD, which also feeds the archive generator.
extern const char* const SFX_PASSWORD;

struct SfxName {
    std::string_view key;
    std::string_view entry;
};

// Effect key -> archive entry name, in the order the archive holds them.
inline constexpr std::array<SfxName, 13> SFX_NAMES{{
    {"menu_scroll", "sfx/menu scroll.ogg"},
    {"menu_appear", "sfx/menu appear.ogg"},
    {"menu_back", "sfx/menu back.ogg"},
    {"menu_clear", "sfx/menu clear.ogg"},
    {"confirm", "sfx/menu command.ogg"},
    {"confirm2", "sfx/menu command2.ogg"},
    {"save", "sfx/save.ogg"},
    {"error", "sfx/error.ogg"},
    {"lose", "sfx/lose.ogg"},
    {"win", "sfx/win.ogg"},
    {"money", "sfx/money.ogg"},
    {"thunder", "sfx/lightning.ogg"},
    {"intro", "sfx/zvk.ogg"},
}};

// The background music, one entry per track.
inline constexpr std::array<std::string_view, 10> MUSIC_TRACKS{
    "sfx/r1.ogg", "sfx/r2.ogg", "sfx/r3.ogg", "sfx/r4.ogg", "sfx/r5.ogg",
    "sfx/r6.ogg", "sfx/r7.ogg", "sfx/r8.ogg", "sfx/r9.ogg", "sfx/r10.ogg",
};

// The largest archive entry the game reads, in bytes.  The biggest real one,
// a music track, is about 400 KB (405,024 bytes), and even a minute of Ogg
// Vorbis at its highest quality stays under 4 MB; so 16 MiB leaves room for
// any track the game could ship, while a damaged or crafted archive can make
// the game hold no more than this for one entry.  A larger entry is refused
// as damaged, before anything is read.
inline constexpr std::size_t SFX_MAX_ENTRY_BYTES = std::size_t{16} << 20;

// A volume from 0.0 to 1.0 on SDL_mixer's 0 to 128 scale: the nearest whole
// step, halves away from zero (0.6 -> 77).  Values outside 0..1 are passed on
// as they scale; the mixer itself caps at 128.
int mixer_volume(double volume);

class SoundManager {
public:
    // Opens the audio device and notes whether the archive exists.  Never
    // fails: without audio or archive the manager stays silent.
    explicit SoundManager(std::string sfx_zip_path);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // True when the mixer opened and the archive file existed at construction.
    bool enabled() const { return _enabled; }

    // Plays one effect once by its key in SFX_NAMES, or by its entry name.
    void play_sfx(const std::string& key, double volume = 1.0);
    // Starts a randomly chosen track, looping until replaced or stopped.
    void play_random_music();
    // Starts the track of that entry in MUSIC_TRACKS the same way.
    void play_music(std::string_view entry);
    void stop_music();
    // Stores the music volume (limited to 0.0..1.0) and applies it.
    void set_music_volume(double vol);

    // Inspection for tests and the benchmark.
    double music_volume() const { return _music_volume; }
    bool mixer_open() const { return _mixer.has_value(); }
    Mix_Chunk* cached_sound(const std::string& name) const;
    std::size_t read_count() const { return _reads; }

private:
    struct MixerSpec {
        int frequency = 0;
        unsigned short format = 0;
        int channels = 0;
    };
    struct ChunkFree {
        void operator()(Mix_Chunk* chunk) const;
    };
    using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkFree>;

    // The whole content of one archive entry, decrypted; throws on failure.
    std::vector<unsigned char> _read(const std::string& name);

    bool _enabled = false;
    std::optional<MixerSpec> _mixer;
    std::string _zip_path;
    std::map<std::string, ChunkPtr> _sound_cache;
    double _music_volume = 0.5;

    // The loaded track and the bytes it streams from; both live until the
    // next track replaces them.
    Mix_Music* _music = nullptr;
    std::vector<unsigned char> _music_bytes;

    bool _sdl_audio_up = false;
    bool _mixer_audio_open = false;
    std::size_t _reads = 0;
};
