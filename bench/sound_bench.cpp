// Times the sound paths the player waits on: the first play of an effect
// (archive read, decryption, Ogg decoding), a play from the cache, and the
// start of a music track (archive read and stream set-up).  Runs on SDL's
// dummy audio driver unless SDL_AUDIODRIVER says otherwise.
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
        std::vector<double> first;
        for (int run = 0; run < 30; ++run) {
            SoundManager sound(archive);
            first.push_back(time_ms([&] { sound.play_sfx(key, 0.6); }));
        }
        report((std::string("first play_sfx(\"") + key + "\")").c_str(), summarise(first), 30);
    }

    {
        SoundManager sound(archive);
        sound.play_sfx("confirm", 0.6);
        std::vector<double> cached;
        for (int run = 0; run < 2000; ++run) {
            if (run % 15 == 0) Mix_HaltChannel(-1);  // keep channels free
            cached.push_back(time_ms([&] { sound.play_sfx("confirm", 0.6); }));
        }
        report("cached play_sfx(\"confirm\")", summarise(cached), 2000);

        std::vector<double> music;
        for (int run = 0; run < 40; ++run) music.push_back(time_ms([&] { sound.play_random_music(); }));
        report("play_random_music()", summarise(music), 40);
    }
    return 0;
}
