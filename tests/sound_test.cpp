// SoundManager against SDL's dummy audio driver: the real mixer opens,
// decodes and plays, only nothing reaches a loudspeaker.  The built archive
// is checked entry by entry, and small archives made here break one entry at
// a time (wrong password, missing, not Ogg, damaged bytes).
#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game_state.h"
#include "scripted_random.h"
#include "sound.h"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// Tests run on the dummy driver even when started by hand.
const bool dummy_audio = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

const std::string ARCHIVE = SFX_TEST_ARCHIVE;

class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("sound_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One entry of an archive, read with libzip directly.
Bytes read_entry(const std::string& archive_path, const std::string& name, const char* password) {
    int error = 0;
    zip_t* archive = zip_open(archive_path.c_str(), ZIP_RDONLY, &error);
    if (!archive) throw std::runtime_error("cannot open " + archive_path);
    Bytes bytes;
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0 &&
        (file = zip_fopen_encrypted(archive, name.c_str(), 0, password)) != nullptr) {
        bytes.resize(stat.size);
        const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(stat.size)) bytes.clear();
    }
    zip_discard(archive);
    if (bytes.empty()) throw std::runtime_error("cannot read " + name);
    return bytes;
}

struct FixtureEntry {
    std::string name;
    Bytes bytes;
    std::string password;
};

// Puts the entries, stored and encrypted, into the archive opened with flags.
void put_in_zip(const fs::path& path, int flags, const std::vector<FixtureEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), flags, &error);
    ASSERT_NE(archive, nullptr);
    for (const FixtureEntry& e : entries) {
        zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, 0);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                          e.password.c_str()),
                  0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

void write_zip(const fs::path& path, const std::vector<FixtureEntry>& entries) {
    put_in_zip(path, ZIP_CREATE | ZIP_TRUNCATE, entries);
}

// Mixing channels now playing this sound.
int channels_playing(const Mix_Chunk* chunk) {
    int count = 0;
    for (int channel = 0; channel < 16; ++channel)
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk) ++count;
    return count;
}

std::string music_title() {
    const char* title = Mix_GetMusicTitle(nullptr);
    return title ? title : "";
}

const std::vector<std::string> EFFECT_ENTRIES{
    "sfx/menu scroll.ogg", "sfx/menu appear.ogg", "sfx/menu back.ogg", "sfx/menu clear.ogg",
    "sfx/menu command.ogg", "sfx/menu command2.ogg", "sfx/save.ogg", "sfx/error.ogg",
    "sfx/lose.ogg", "sfx/win.ogg", "sfx/money.ogg", "sfx/lightning.ogg", "sfx/zvk.ogg",
};

const std::vector<std::string> TRACK_ENTRIES{
    "sfx/r1.ogg", "sfx/r2.ogg", "sfx/r3.ogg", "sfx/r4.ogg", "sfx/r5.ogg",
    "sfx/r6.ogg", "sfx/r7.ogg", "sfx/r8.ogg", "sfx/r9.ogg", "sfx/r10.ogg",
};

}  // namespace

// ---------------------------------------------------------------------------
// The archive the build makes

TEST(SoundArchive, HoldsTheTwentyThreeEntriesEncryptedUnderThePassword) {
    ASSERT_TRUE(fs::is_regular_file(ARCHIVE)) << ARCHIVE;
    EXPECT_LT(fs::file_size(ARCHIVE), 8u * 1024 * 1024);

    std::vector<std::string> expected = EFFECT_ENTRIES;
    expected.insert(expected.end(), TRACK_ENTRIES.begin(), TRACK_ENTRIES.end());
    int error = 0;
    zip_t* archive = zip_open(ARCHIVE.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat), 0);
        names.emplace_back(stat.name);
        EXPECT_EQ(stat.encryption_method, ZIP_EM_TRAD_PKWARE) << stat.name;
        // Without the password nothing comes out.
        EXPECT_EQ(zip_fopen_index_encrypted(archive, static_cast<zip_uint64_t>(i), 0, nullptr), nullptr);
        // A wrong password gives nothing, or, when it happens to pass the old
        // scheme's one-byte check (1 in 256), bytes that are no Ogg stream.
        try {
            const Bytes wrong = read_entry(ARCHIVE, stat.name, "lemon");
            EXPECT_FALSE(wrong.size() >= 4 && std::equal(wrong.begin(), wrong.begin() + 4, "OggS"))
                << stat.name;
        } catch (const std::runtime_error&) {
        }
    }
    zip_discard(archive);
    EXPECT_EQ(names, expected);
}

TEST(SoundArchive, EveryEffectAndTrackDecodesThroughTheManager) {
    SoundManager sound(ARCHIVE);
    ASSERT_TRUE(sound.enabled());
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
    const double bytes_per_second = frequency * channels * 2.0;

    for (const SfxName& sfx : SFX_NAMES) {
        sound.play_sfx(std::string(sfx.key), 0.5);
        const Mix_Chunk* chunk = sound.cached_sound(std::string(sfx.entry));
        ASSERT_NE(chunk, nullptr) << sfx.key;
        const double seconds = chunk->alen / bytes_per_second;
        EXPECT_GT(seconds, 0.03) << sfx.key;
        EXPECT_LT(seconds, 6.0) << sfx.key;
        Mix_HaltChannel(-1);
    }
    for (std::size_t i = 0; i < MUSIC_TRACKS.size(); ++i) {
        ScriptedRandomScope random;
        random.source.pick(10, i);
        sound.play_random_music();
        ASSERT_EQ(Mix_PlayingMusic(), 1) << MUSIC_TRACKS[i];
        EXPECT_EQ(music_title(), "r" + std::to_string(i + 1));
        const double seconds = Mix_MusicDuration(nullptr);
        EXPECT_GE(seconds, 20.0) << MUSIC_TRACKS[i];
        EXPECT_LE(seconds, 60.0) << MUSIC_TRACKS[i];
    }
}

// A loop point is heard as a click when the step from the last sample back
// to the first is larger than the steps the music itself makes.
TEST(SoundArchive, TracksLoopWithoutAJump) {
    SoundManager sound(ARCHIVE);
    ASSERT_TRUE(sound.enabled());
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
    ASSERT_EQ(format, AUDIO_S16SYS);
    ASSERT_EQ(channels, 2);

    for (const std::string& name : TRACK_ENTRIES) {
        Bytes ogg = read_entry(ARCHIVE, name, SFX_PASSWORD);
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size())), 1);
        ASSERT_NE(chunk, nullptr) << name;
        const auto* pcm = reinterpret_cast<const Sint16*>(chunk->abuf);
        const std::size_t frames = chunk->alen / 4;
        for (int side = 0; side < 2; ++side) {
            std::vector<int> steps;
            steps.reserve(frames);
            for (std::size_t i = 1; i < frames; ++i)
                steps.push_back(std::abs(pcm[2 * i + side] - pcm[2 * (i - 1) + side]));
            std::sort(steps.begin(), steps.end());
            const int typical_large = steps[steps.size() * 999 / 1000];
            const int seam = std::abs(pcm[side] - pcm[2 * (frames - 1) + side]);
            EXPECT_LE(seam, typical_large) << name << " side " << side;
        }
        Mix_FreeChunk(chunk);
    }
}

TEST(SoundArchive, GeneratorMakesTheSameAudioEveryTime) {
    TempDir dir;
    const fs::path again = dir / "sfx.zip";
    const std::string command = std::string("\"") + SFX_TEST_GENERATOR + "\" \"" + again.string() + "\" " + SFX_PASSWORD;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> all = EFFECT_ENTRIES;
    all.insert(all.end(), TRACK_ENTRIES.begin(), TRACK_ENTRIES.end());
    for (const std::string& name : all)
        EXPECT_TRUE(read_entry(again.string(), name, SFX_PASSWORD) == read_entry(ARCHIVE, name, SFX_PASSWORD))
            << name;
}

// ---------------------------------------------------------------------------
// How the effects sound to a player, beside the music

namespace {

// An entry decoded by the mixer: the samples of each side, -1.0 to 1.0.
struct Decoded {
    std::vector<double> left, right;
    int rate = 0;
};

Decoded decode(const std::string& name) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0 || format != AUDIO_S16SYS || channels != 2)
        throw std::runtime_error("the mixer is not open as 16-bit stereo");
    const Bytes ogg = read_entry(ARCHIVE, name, SFX_PASSWORD);
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size())), 1);
    if (chunk == nullptr) throw std::runtime_error("cannot decode " + name);
    const auto* pcm = reinterpret_cast<const Sint16*>(chunk->abuf);
    Decoded out;
    out.rate = frequency;
    for (std::size_t i = 0; i < chunk->alen / 4; ++i) {
        out.left.push_back(pcm[2 * i] / 32768.0);
        out.right.push_back(pcm[2 * i + 1] / 32768.0);
    }
    Mix_FreeChunk(chunk);
    return out;
}

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The share of a sound's energy, both sides together, between two frequencies.
double energy_share(const Decoded& sound, double from_hz, double to_hz) {
    std::size_t n = 1;
    while (n < sound.left.size()) n <<= 1;
    double inside = 0.0, total = 0.0;
    for (const auto* side : {&sound.left, &sound.right}) {
        std::vector<std::complex<double>> spectrum(side->begin(), side->end());
        spectrum.resize(n);
        fft(spectrum);
        for (std::size_t k = 1; k < n / 2; ++k) {  // the constant part is no sound
            const double hz = static_cast<double>(k) * sound.rate / static_cast<double>(n);
            const double energy = std::norm(spectrum[k]);
            total += energy;
            if (hz >= from_hz && hz < to_hz) inside += energy;
        }
    }
    return inside / total;
}

// Below this small loudspeakers and many headphones give next to nothing.
constexpr double SPEAKERS_FROM_HZ = 60.0;

// How loud a sound is heard on such speakers, in dB, at a mixer volume:
// everything below SPEAKERS_FROM_HZ is filtered off (twice a Butterworth
// high-pass), then the level is taken over the 50 ms stretches that hold
// 80 % of its energy, so a long faint tail or a single click counts as
// little as it is heard.
double heard_level_db(const Decoded& sound, double volume) {
    const double w = 2.0 * std::numbers::pi * SPEAKERS_FROM_HZ / sound.rate, alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    const double b0 = (1.0 + std::cos(w)) / 2.0 / a0, b1 = -2.0 * b0, b2 = b0;
    const std::size_t block = static_cast<std::size_t>(sound.rate / 20);
    std::vector<double> blocks(sound.left.size() / block + 1, 0.0);
    for (const auto* side : {&sound.left, &sound.right}) {
        std::vector<double> x = *side;
        for (int stage = 0; stage < 2; ++stage) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (double& v : x) {
                const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1, x1 = v, y2 = y1, y1 = y;
                v = y;
            }
        }
        for (std::size_t i = 0; i < x.size(); ++i) blocks[i / block] += x[i] * x[i];
    }
    std::sort(blocks.rbegin(), blocks.rend());
    double total = 0.0;
    for (double b : blocks) total += b;
    double held = 0.0;
    std::size_t used = 0;
    while (used < blocks.size() && held < 0.8 * total) held += blocks[used++];
    const double rms = std::sqrt(held / (2.0 * static_cast<double>(used * block)));
    return 20.0 * std::log10(rms * mixer_volume(volume) / 128.0);
}

// Every effect the game plays, at the volume it plays it.
struct GameVolume {
    const char* key;
    double volume;
};
const GameVolume GAME_VOLUMES[] = {
    {"menu_appear", 0.5}, {"confirm", 0.6}, {"confirm2", 0.7}, {"save", 0.8}, {"error", 0.7},
    {"lose", 0.8},        {"win", 0.8},     {"money", 0.6},    {"money", 0.7}, {"thunder", 0.6},
};

std::string entry_of(const std::string& key) {
    for (const SfxName& sfx : SFX_NAMES)
        if (sfx.key == key) return std::string(sfx.entry);
    throw std::runtime_error("no effect " + key);
}

}  // namespace

TEST(SoundArchive, NoEffectKeepsMostOfItsEnergyBelowWhatSpeakersPlay) {
    SoundManager sound(ARCHIVE);
    ASSERT_TRUE(sound.mixer_open());
    for (const SfxName& sfx : SFX_NAMES) {
        const Decoded effect = decode(std::string(sfx.entry));
        EXPECT_LT(energy_share(effect, 0.0, SPEAKERS_FROM_HZ), 0.5) << sfx.key;
    }
    // The thunder's rumble lies where small speakers still play it.
    EXPECT_GT(energy_share(decode(entry_of("thunder")), SPEAKERS_FROM_HZ, 400.0), 0.5);
}

TEST(SoundArchive, EveryEffectAtItsGameVolumeIsHeardOverTheMusic) {
    SoundManager sound(ARCHIVE);
    ASSERT_TRUE(sound.mixer_open());
    // Any track may be playing: the loudest one, at a new player's volume.
    const double music_volume = Player().music_volume;
    double music_db = -200.0;
    for (const std::string& track : TRACK_ENTRIES)
        music_db = std::max(music_db, heard_level_db(decode(track), music_volume));
    ASSERT_GT(music_db, -40.0);
    for (const GameVolume& played : GAME_VOLUMES) {
        const double effect_db = heard_level_db(decode(entry_of(played.key)), played.volume);
        EXPECT_GE(effect_db, music_db) << played.key << " at " << played.volume;
    }
}

// ---------------------------------------------------------------------------
// Effects

TEST(SoundEffects, FirstPlayReadsAndCachesLaterPlaysOnlySetTheVolume) {
    SoundManager sound(ARCHIVE);
    ASSERT_TRUE(sound.enabled());

    sound.play_sfx("confirm", 0.6);
    Mix_Chunk* chunk = sound.cached_sound("sfx/menu command.ogg");
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 77);  // 0.6 x 128 = 76.8
    EXPECT_EQ(channels_playing(chunk), 1);
    EXPECT_EQ(sound.read_count(), 1u);

    sound.play_sfx("confirm", 0.5);
    EXPECT_EQ(sound.read_count(), 1u) << "a cached effect must not touch the archive";
    EXPECT_EQ(sound.cached_sound("sfx/menu command.ogg"), chunk);
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 64);
    EXPECT_EQ(channels_playing(chunk), 2) << "effects overlap";

    sound.play_sfx("confirm");
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 128);
}

TEST(SoundEffects, VolumesRoundToTheNearestMixerStep) {
    struct Case {
        double volume;
        int expected;
    };
    const Case cases[] = {
        {0.0, 0}, {0.5, 64}, {0.6, 77}, {0.7, 90}, {0.8, 102}, {1.0, 128},
        {64.5 / 128, 65},   // halves go up, away from zero
        {63.49 / 128, 63},
    };
    for (const Case& c : cases) EXPECT_EQ(mixer_volume(c.volume), c.expected) << c.volume;
}

TEST(SoundEffects, UnknownKeyIsTakenAsTheEntryName) {
    SoundManager sound(ARCHIVE);
    sound.play_sfx("sfx/win.ogg", 0.8);
    const Mix_Chunk* win = sound.cached_sound("sfx/win.ogg");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(channels_playing(win), 1);
    EXPECT_EQ(Mix_VolumeChunk(const_cast<Mix_Chunk*>(win), -1), 102);

    // Neither a key nor an entry: nothing plays, nothing is cached, and
    // every call tries the archive again.
    Mix_HaltChannel(-1);
    const std::size_t reads = sound.read_count();
    for (const char* key : {"no such sound", "sfx/WIN.ogg", "win.ogg"}) {
        sound.play_sfx(key);
        EXPECT_EQ(sound.cached_sound(key), nullptr) << key;
    }
    sound.play_sfx("no such sound");
    EXPECT_EQ(sound.read_count(), reads + 4);
    EXPECT_EQ(Mix_Playing(-1), 0);
}

// ---------------------------------------------------------------------------
// Music

TEST(SoundMusic, TracksStartAtTheStoredVolumeReplaceEachOtherAndStop) {
    SoundManager sound(ARCHIVE);
    ASSERT_TRUE(sound.enabled());
    ScriptedRandomScope random;
    random.source.pick(10, 2).pick(10, 7).pick(10, 7);

    sound.play_random_music();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(music_title(), "r3");
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);  // the initial 0.5
    EXPECT_EQ(sound.read_count(), 1u);

    sound.set_music_volume(0.3);
    EXPECT_EQ(Mix_VolumeMusic(-1), 38);

    sound.play_random_music();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(music_title(), "r8");
    EXPECT_EQ(Mix_VolumeMusic(-1), 38);
    EXPECT_EQ(sound.read_count(), 2u) << "music is read afresh on every start";

    sound.stop_music();
    EXPECT_EQ(Mix_PlayingMusic(), 0);

    // The same track may come again; it starts at the stored volume.
    sound.play_random_music();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(music_title(), "r8");
    EXPECT_EQ(Mix_VolumeMusic(-1), 38);
    EXPECT_EQ(sound.read_count(), 3u);
}

TEST(SoundMusic, VolumeIsLimitedToZeroToOne) {
    struct Case {
        double given, stored;
    };
    const Case cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.3, 0.3}, {1.0, 1.0}, {0.0, 0.0}};
    SoundManager sound(ARCHIVE);
    ASSERT_TRUE(sound.enabled());
    for (const Case& c : cases) {
        sound.set_music_volume(c.given);
        EXPECT_DOUBLE_EQ(sound.music_volume(), c.stored) << c.given;
        EXPECT_EQ(Mix_VolumeMusic(-1), mixer_volume(c.stored)) << c.given;
    }
}

// ---------------------------------------------------------------------------
// Sound off

TEST(SoundOff, WithoutTheArchiveNothingPlaysAndNoNumberIsDrawn) {
    TempDir dir;
    fs::create_directories(dir / "a folder.zip");
    for (const fs::path& path : {dir / "absent.zip", dir / "a folder.zip"}) {
        SoundManager sound(path.string());
        EXPECT_FALSE(sound.enabled()) << path;
        EXPECT_TRUE(sound.mixer_open()) << "the mixer stays open, idle";
        {
            ScriptedRandomScope random;  // no draw scripted: any draw fails the test
            sound.play_sfx("confirm", 0.6);
            sound.play_random_music();
            sound.stop_music();
            EXPECT_EQ(random.source.draws(), 0);
        }
        EXPECT_EQ(sound.read_count(), 0u);
        EXPECT_EQ(sound.cached_sound("sfx/menu command.ogg"), nullptr);
        EXPECT_EQ(Mix_Playing(-1), 0);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        sound.set_music_volume(0.3);
        EXPECT_DOUBLE_EQ(sound.music_volume(), 0.3);
        sound.set_music_volume(1.5);
        EXPECT_DOUBLE_EQ(sound.music_volume(), 1.0);
    }
}

TEST(SoundOff, AnAudioDriverThatCannotOpenLeavesEveryCallQuiet) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    {
        SoundManager sound(ARCHIVE);
        EXPECT_FALSE(sound.enabled());
        EXPECT_FALSE(sound.mixer_open());
        ScriptedRandomScope random;
        sound.play_sfx("confirm", 0.6);
        sound.play_sfx("sfx/win.ogg");
        sound.play_random_music();
        sound.stop_music();
        sound.set_music_volume(-0.2);
        EXPECT_DOUBLE_EQ(sound.music_volume(), 0.0);
        EXPECT_EQ(sound.read_count(), 0u);
        EXPECT_EQ(random.source.draws(), 0);
    }
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    // The audio layer comes back for the next manager.
    SoundManager again(ARCHIVE);
    EXPECT_TRUE(again.enabled());
}

// ---------------------------------------------------------------------------
// Broken entries and archives

class SoundBrokenArchive : public ::testing::Test {
protected:
    void SetUp() override {
        confirm_ = read_entry(ARCHIVE, "sfx/menu command.ogg", SFX_PASSWORD);
        save_ = read_entry(ARCHIVE, "sfx/save.ogg", SFX_PASSWORD);
        track_ = read_entry(ARCHIVE, "sfx/r1.ogg", SFX_PASSWORD);
    }
    Bytes confirm_, save_, track_;
    const Bytes not_ogg_{'n', 'o', 't', ' ', 'a', 'n', ' ', 'o', 'g', 'g', ' ', 'f', 'i', 'l', 'e'};
    TempDir dir_;
};

TEST_F(SoundBrokenArchive, AnUnreadableEntryIsSkippedEveryTimeAndTheOthersPlay) {
    const fs::path path = dir_ / "sfx.zip";
    write_zip(path, {
                        {"sfx/menu command.ogg", confirm_, SFX_PASSWORD},
                        {"sfx/save.ogg", save_, "wrong"},            // wrong password
                        {"sfx/error.ogg", not_ogg_, SFX_PASSWORD},   // does not decode
                        {"sfx/r1.ogg", track_, SFX_PASSWORD},
                        {"sfx/r2.ogg", track_, "wrong"},
                        {"sfx/r4.ogg", not_ogg_, SFX_PASSWORD},
                    });  // "sfx/lose.ogg" and "sfx/r3.ogg" are missing
    SoundManager sound(path.string());
    ASSERT_TRUE(sound.enabled());

    for (const char* key : {"save", "error", "lose"}) {
        const std::size_t reads = sound.read_count();
        sound.play_sfx(key, 0.8);
        sound.play_sfx(key, 0.8);
        EXPECT_EQ(sound.read_count(), reads + 2) << key << ": a failed effect is tried again";
        EXPECT_EQ(Mix_Playing(-1), 0) << key;
    }
    EXPECT_EQ(sound.cached_sound("sfx/save.ogg"), nullptr);
    EXPECT_EQ(sound.cached_sound("sfx/error.ogg"), nullptr);
    EXPECT_EQ(sound.cached_sound("sfx/lose.ogg"), nullptr);

    sound.play_sfx("confirm", 0.6);
    ASSERT_NE(sound.cached_sound("sfx/menu command.ogg"), nullptr);
    EXPECT_EQ(channels_playing(sound.cached_sound("sfx/menu command.ogg")), 1);

    // A track that cannot be read or decoded leaves the playing one alone.
    ScriptedRandomScope random;
    random.source.pick(10, 0).pick(10, 1).pick(10, 2).pick(10, 3);
    sound.play_random_music();
    ASSERT_EQ(music_title(), "r1");
    for (const char* broken : {"r2 (wrong password)", "r3 (missing)", "r4 (not Ogg)"}) {
        sound.play_random_music();
        EXPECT_EQ(Mix_PlayingMusic(), 1) << broken;
        EXPECT_EQ(music_title(), "r1") << broken;
    }
}

TEST_F(SoundBrokenArchive, DamagedBytesSpoilOnlyTheirOwnEntry) {
    const fs::path path = dir_ / "sfx.zip";
    write_zip(path, {{"sfx/menu command.ogg", confirm_, SFX_PASSWORD}, {"sfx/save.ogg", save_, SFX_PASSWORD}});
    Bytes zip = read_file(path);
    // Find the local header of sfx/save.ogg and scramble bytes inside its data.
    const std::string name = "sfx/save.ogg";
    std::size_t header = 0;
    for (; header + 30 + name.size() < zip.size(); ++header)
        if (zip[header] == 'P' && zip[header + 1] == 'K' && zip[header + 2] == 3 && zip[header + 3] == 4 &&
            std::equal(name.begin(), name.end(), zip.begin() + static_cast<std::ptrdiff_t>(header + 30)))
            break;
    ASSERT_LT(header + 30 + name.size(), zip.size());
    const std::size_t data = header + 30 + name.size() + (zip[header + 28] | zip[header + 29] << 8);
    for (std::size_t i = data + 400; i < data + 480; ++i) zip[i] ^= 0x5A;
    write_file(path, zip);

    SoundManager sound(path.string());
    sound.play_sfx("save", 0.8);
    EXPECT_EQ(sound.cached_sound("sfx/save.ogg"), nullptr);
    EXPECT_EQ(Mix_Playing(-1), 0);
    sound.play_sfx("confirm", 0.6);
    EXPECT_EQ(channels_playing(sound.cached_sound("sfx/menu command.ogg")), 1);
}

TEST_F(SoundBrokenArchive, AFileThatIsNoArchiveGivesSilence) {
    const Bytes whole = read_file(ARCHIVE);
    const Bytes cases[] = {
        Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)),  // cut short
        not_ogg_,
        Bytes{},
    };
    for (const Bytes& content : cases) {
        const fs::path path = dir_ / "sfx.zip";
        write_file(path, content);
        SoundManager sound(path.string());
        EXPECT_TRUE(sound.enabled()) << "the archive is only tried when read";
        ScriptedRandomScope random;
        random.source.pick(10, 0);
        sound.play_sfx("confirm", 0.6);
        sound.play_random_music();
        EXPECT_EQ(sound.cached_sound("sfx/menu command.ogg"), nullptr);
        EXPECT_EQ(Mix_Playing(-1), 0);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        EXPECT_EQ(sound.read_count(), 2u);
    }
}

TEST_F(SoundBrokenArchive, AnArchiveThatDisappearsLeavesOnlyCachedEffects) {
    const fs::path path = dir_ / "sfx.zip";
    fs::copy_file(ARCHIVE, path);
    SoundManager sound(path.string());
    ScriptedRandomScope random;
    random.source.pick(10, 4).pick(10, 5);
    sound.play_sfx("confirm", 0.6);
    // Held, so that the first play is still on its channel however slowly
    // a loaded machine reaches the check.
    Mix_Pause(-1);
    sound.play_random_music();
    fs::remove(path);

    sound.play_sfx("confirm", 0.6);
    EXPECT_EQ(channels_playing(sound.cached_sound("sfx/menu command.ogg")), 2);
    sound.play_sfx("save", 0.8);
    EXPECT_EQ(sound.cached_sound("sfx/save.ogg"), nullptr);
    sound.play_random_music();
    EXPECT_EQ(music_title(), "r5") << "the playing track goes on";
    EXPECT_EQ(Mix_PlayingMusic(), 1);
}

// ---------------------------------------------------------------------------
// Entries larger than any sound

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// Raw deflate of `count` zero bytes (a whole number of MiB), made cheaply
// however large: each MiB is compressed alone behind a full flush, so after
// the first every one comes out as the same bytes.
Bytes deflated_zeros(std::uint64_t count) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    Bytes zeros(MiB, 0);
    auto run = [&](std::size_t size, int flush) {
        Bytes out(deflateBound(&z, size) + 64);
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(size);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (deflate(&z, flush) == Z_STREAM_ERROR || z.avail_in != 0) throw std::runtime_error("zlib");
        out.resize(out.size() - z.avail_out);
        return out;
    };
    Bytes stream = run(MiB, Z_FULL_FLUSH);
    if (count > MiB) {
        const Bytes block = run(MiB, Z_FULL_FLUSH);
        if (run(MiB, Z_FULL_FLUSH) != block) throw std::runtime_error("flushed blocks differ");
        for (std::uint64_t done = 2 * MiB; done <= count; done += MiB)
            stream.insert(stream.end(), block.begin(), block.end());
    }
    const Bytes end = run(0, Z_FINISH);
    stream.insert(stream.end(), end.begin(), end.end());
    deflateEnd(&z);
    return stream;
}

void put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// An archive written by hand (libzip would take seconds to deflate that
// much): each of its entries holds `holds` zero bytes, and their headers
// claim `claims`.  Unencrypted, which libzip reads under any password.
void write_zeros_zip(const fs::path& path, const std::vector<std::string>& names, std::uint64_t holds,
                     std::uint64_t claims) {
    const Bytes data = deflated_zeros(holds);
    const Bytes zeros(MiB, 0);
    const uLong crc_of_mib = crc32(0, zeros.data(), static_cast<uInt>(MiB));
    uLong crc = crc_of_mib;
    for (std::uint64_t done = MiB; done < holds; done += MiB)
        crc = crc32_combine(crc, crc_of_mib, static_cast<z_off_t>(MiB));

    auto fields = [&](Bytes& out, const std::string& name) {  // version needed .. extra length
        put16(out, 20);
        put16(out, 0);
        put16(out, 8);  // deflate
        put16(out, 0);
        put16(out, 0x21);  // 1 January 1980
        put32(out, crc);
        put32(out, data.size());
        put32(out, claims);
        put16(out, static_cast<unsigned>(name.size()));
        put16(out, 0);
    };
    Bytes zip;
    std::vector<std::size_t> offsets;
    for (const std::string& name : names) {
        offsets.push_back(zip.size());
        put32(zip, 0x04034b50);
        fields(zip, name);
        zip.insert(zip.end(), name.begin(), name.end());
        zip.insert(zip.end(), data.begin(), data.end());
    }
    const std::size_t directory = zip.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        put32(zip, 0x02014b50);
        put16(zip, 20);
        fields(zip, names[i]);
        for (int k = 0; k < 3; ++k) put16(zip, 0);  // comment, disk, internal attributes
        put32(zip, 0);                              // external attributes
        put32(zip, offsets[i]);
        zip.insert(zip.end(), names[i].begin(), names[i].end());
    }
    const std::size_t directory_size = zip.size() - directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<unsigned>(names.size()));
    put16(zip, static_cast<unsigned>(names.size()));
    put32(zip, directory_size);
    put32(zip, directory);
    put16(zip, 0);
    write_file(path, zip);
}

// Adds entries to an existing archive; libzip copies the others as they are.
void add_to_zip(const fs::path& path, const std::vector<FixtureEntry>& entries) {
    put_in_zip(path, 0, entries);
}

// A figure of /proc/self/status, in KiB.
long long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(wanted, 0) == 0) return std::stoll(line.substr(wanted.size()));
    return -1;
}

struct ChildReport {
    bool ran = false;
    long long rise_kib = -1;  // how far resident memory rose during the work
    std::string failure;      // what the work found wrong, if anything
};

// Runs `prepare`, then `work`, in a child process whose address space may
// grow at most `room` bytes beyond what it had, so that a read gone wrong
// cannot take the machine's memory.  Reports how far the child's resident
// memory rose, at its peak, while `work` ran.
template <class Prepare, class Work>
ChildReport in_child(std::uint64_t room, Prepare prepare, Work work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        std::string failure;
        long long rise = -1;
        const rlimit limit{static_cast<rlim_t>(status_kib("VmSize")) * 1024 + room, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            failure = "cannot limit the address space";
        } else {
            auto state = prepare();
            // Starts the peak of resident memory afresh from here.
            std::ofstream("/proc/self/clear_refs") << "5";
            const long long before = status_kib("VmRSS");
            if (status_kib("VmHWM") > before + 1024) {
                failure = "cannot reset the peak of resident memory";
            } else {
                failure = work(state);
                rise = status_kib("VmHWM") - before;
            }
        }
        const std::string report = std::to_string(rise) + " " + failure;
        [[maybe_unused]] const ssize_t written = write(pipe_ends[1], report.data(), report.size());
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildReport out;
    const std::size_t space = report.find(' ');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || space == std::string::npos) return out;
    out.ran = true;
    out.rise_kib = std::stoll(report.substr(0, space));
    out.failure = report.substr(space + 1);
    return out;
}

}  // namespace

// An effect or a track whose entry is, or claims to be, far larger than any
// sound is refused as damaged without being read: nothing near its size is
// ever held, and the game goes on as for any damaged entry.
TEST_F(SoundBrokenArchive, AnEntryLargerThanAnySoundIsRefusedWithoutBeingHeld) {
    struct Case {
        const char* what;
        std::uint64_t holds, claims;
    };
    const Case cases[] = {
        {"holds and claims 2 GiB", 2048 * MiB, 2048 * MiB},
        {"claims 2 GiB, holds 1 MiB", MiB, 2048 * MiB},
        {"claims 4 KiB, holds 2 GiB", 2048 * MiB, 4096},
        {"claims one byte past the bound", SFX_MAX_ENTRY_BYTES / MiB * MiB + MiB, SFX_MAX_ENTRY_BYTES + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / "sfx.zip";
        // The same entry as an effect and as a track, beside good ones.
        write_zeros_zip(path, {"sfx/save.ogg", "sfx/r2.ogg"}, c.holds, c.claims);
        add_to_zip(path, {{"sfx/menu command.ogg", confirm_, SFX_PASSWORD}, {"sfx/r1.ogg", track_, SFX_PASSWORD}});
        ASSERT_LT(fs::file_size(path), 8 * MiB);

        const ChildReport report = in_child(
            384 * MiB, [&] { return std::make_unique<SoundManager>(path.string()); },
            [](std::unique_ptr<SoundManager>& sound) -> std::string {
                if (!sound->enabled()) return "sound is off";
                sound->play_sfx("save", 0.8);
                if (sound->cached_sound("sfx/save.ogg") != nullptr) return "the large effect was taken";
                sound->play_sfx("confirm", 0.6);
                if (channels_playing(sound->cached_sound("sfx/menu command.ogg")) != 1) return "confirm is not heard";
                ScriptedRandomScope random;
                random.source.pick(10, 0).pick(10, 1);
                sound->play_random_music();
                sound->play_random_music();
                if (music_title() != "r1" || Mix_PlayingMusic() != 1) return "the playing track did not go on";
                if (sound->read_count() != 4) return "reads: " + std::to_string(sound->read_count());
                return "";
            });
        ASSERT_TRUE(report.ran);
        EXPECT_EQ(report.failure, "");
        EXPECT_GE(report.rise_kib, 0);
        EXPECT_LT(report.rise_kib, static_cast<long long>(SFX_MAX_ENTRY_BYTES / 1024))
            << "the refused entry must not be held";
    }
}
