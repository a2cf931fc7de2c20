// Feeds arbitrary bytes to the two loaders, once as the saved game and once
// as the settings file.  A load may only succeed or throw GameFileError, and
// whatever loads must save and load again to the same values; anything else
// stops the fuzzer.  A game that loads then plays one day, so that the
// sanitizers see every rule compute with the counts a file may hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "game_state.h"
#include "platform_paths.h"
#include "random_source.h"

namespace fs = std::filesystem;

namespace {

fs::path program;

// The same draws for every input, so a finding replays the same way.
class FixedRandom final : public RandomSource {
public:
    void restart() { engine_.seed(1); }
    long long randrange(long long a, long long b) override {
        return std::uniform_int_distribution<long long>(a, b - 1)(engine_);
    }
    std::size_t choice_index(std::size_t n) override {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
    }

private:
    std::mt19937 engine_;
};

FixedRandom fixed_random;

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

// A selling day with all the stock that was loaded (a recipe within the
// screen's limits where the stock allows one), its report, the roll-over,
// the deliveries and the goal, on copies of what was loaded.
void play_a_day(Player player, Tablet tablet) {
    const int lemons = std::clamp(player.lemons, 1, 7);
    const int sugar_cups = player.sugar > 0 ? 1 : 0;
    auto [lines, summary] = simulate_sales_day(player, tablet, PLACES[0], lemons, sugar_cups, 1.5);
    build_sale_report(player, tablet, PLACES[0], 1.5, summary);
    tablet.advance_day(player);
    tablet.do_delivery(player);
    if (player.goal) tablet.goal_status(player);
}

bool same_settings(const Player& a, const Player& b) {
    return a.music_volume == b.music_volume && a.speech_enabled == b.speech_enabled &&
           a.speech_rate == b.speech_rate && a.speech_volume == b.speech_volume &&
           a.speech_voice == b.speech_voice;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "rozezazo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    program = pattern;
    set_program_dir_override(program);
    set_random_source(&fixed_random);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(program, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fixed_random.restart();

    write_bytes(_save_path("psave"), data, size);
    std::optional<std::pair<Player, Tablet>> game;
    try {
        game = load_game();
    } catch (const GameFileError&) {
    }
    if (game) {
        save_game(game->first, game->second);
        auto [player, tablet] = load_game();
        if (!game->second.sale) tablet.sale.reset();  // rolled again on load
        if (!(player == game->first) || !(tablet == game->second)) std::abort();
        play_a_day(game->first, game->second);
    }

    write_bytes(_save_path("dsave"), data, size);
    Player settings;
    const Player before = settings;
    try {
        load_settings(settings);
    } catch (const GameFileError&) {
        if (!(settings == before)) std::abort();
        return 0;
    }
    save_settings(settings);
    Player again;
    load_settings(again);
    if (!same_settings(again, settings)) std::abort();
    return 0;
}
