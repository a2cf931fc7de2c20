// Times the sound paths the player waits on: the first play of an effect
// (archive read, decryption, Ogg decoding), a play from the cache, and the
// start of a music track (archive read and stream set-up).  Runs on SDL's
// dummy audio driver unless SDL_AUDIODRIVER says otherwise.
//
// Every timed call is checked afterwards: an effect must be decoded and
// playing, a track must be playing.  A play that failed (a wrong password, a
// damaged archive) returns quickly and would pass for a fast one, so the
// first failed play ends the run with exit status 1.
//
//   sound_bench [path/to/sfx.zip]

#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sound.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    double median_ms, min_ms, max_ms;
};

Stats summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

double time_ms(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Mixing channels now playing this sound.
int channels_playing(const Mix_Chunk* chunk) {
    int count = 0;
    const int channels = Mix_AllocateChannels(-1);  // -1 asks, changes nothing
    for (int channel = 0; channel < channels; ++channel)
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk) ++count;
    return count;
}

// Ends the run when a timed play did not really play.
void require(bool played, const std::string& what, int run) {
    if (played) return;
    std::fprintf(stderr, "sound_bench: %s, run %d, did not decode and play; no timing is reported\n", what.c_str(),
                 run + 1);
    std::exit(1);
}

std::string entry_of(const std::string& key) {
    for (const SfxName& sfx : SFX_NAMES)
        if (sfx.key == key) return std::string(sfx.entry);
    return key;
}

void report(const char* what, const Stats& s, int runs) {
    std::printf("%-36s median %9.1f us   min %9.1f   max %9.1f   (%d runs)\n", what, s.median_ms * 1000.0,
                s.min_ms * 1000.0, s.max_ms * 1000.0, runs);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string archive = argc > 1 ? argv[1] : SFX_BENCH_ARCHIVE;

    {
        SoundManager probe(archive);
        if (!probe.enabled()) {
            std::fprintf(stderr, "sound_bench: no audio or no archive at %s\n", archive.c_str());
            return 1;
        }
    }

    // First play: a fresh manager each run, so nothing is cached.
    for (const char* key : {"confirm", "menu_appear", "thunder"}) {
        const std::string what = std::string("first play_sfx(\"") + key + "\")";
        std::vector<double> first;
        for (int run = 0; run < 30; ++run) {
            SoundManager sound(archive);
            first.push_back(time_ms([&] { sound.play_sfx(key, 0.6); }));
            const Mix_Chunk* chunk = sound.cached_sound(entry_of(key));
            require(chunk != nullptr && channels_playing(chunk) == 1, what, run);
        }
        report(what.c_str(), summarise(first), 30);
    }

    {
        SoundManager sound(archive);
        sound.play_sfx("confirm", 0.6);
        const Mix_Chunk* chunk = sound.cached_sound(entry_of("confirm"));
        require(chunk != nullptr, "play_sfx(\"confirm\") before the cached runs", 0);
        std::vector<double> cached;
        for (int run = 0; run < 2000; ++run) {
            Mix_HaltChannel(-1);  // untimed: every play finds a free channel
            cached.push_back(time_ms([&] { sound.play_sfx("confirm", 0.6); }));
            require(channels_playing(chunk) == 1, "cached play_sfx(\"confirm\")", run);
        }
        report("cached play_sfx(\"confirm\")", summarise(cached), 2000);

        // The track before is halted untimed, so a track that failed to start
        // cannot hide behind the one still playing.
        std::vector<double> music;
        for (int run = 0; run < 40; ++run) {
            Mix_HaltMusic();
            const std::size_t reads = sound.read_count();
            music.push_back(time_ms([&] { sound.play_random_music(); }));
            require(sound.read_count() == reads + 1 && Mix_PlayingMusic() == 1, "play_random_music()", run);
        }
        report("play_random_music()", summarise(music), 40);
    }
    return 0;
}
