#include "sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <zip.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "random_source.h"

#ifndef ROZEZAZO_SFX_PASSWORD
#error "ROZEZAZO_SFX_PASSWORD must be set by the build (CMake cache variable SFX_PASSWORD)"
#endif

const char* const SFX_PASSWORD = ROZEZAZO_SFX_PASSWORD;

namespace {

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string entry_name_for(const std::string& key) {
    for (const SfxName& sfx : SFX_NAMES)
        if (sfx.key == key) return std::string(sfx.entry);
    return key;
}

// A read-only SDL stream over bytes that the caller keeps alive.
SDL_RWops* memory_stream(const std::vector<unsigned char>& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("no usable sound data");
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream) throw std::runtime_error("no memory stream");
    return stream;
}

}  // namespace

int mixer_volume(double volume) {
    const double scaled = std::round(volume * MIX_MAX_VOLUME);
    if (std::isnan(scaled)) return 0;
    if (scaled <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (scaled >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(scaled);
}

void SoundManager::ChunkFree::operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }

SoundManager::SoundManager(std::string sfx_zip_path) : _zip_path(std::move(sfx_zip_path)) {
    try {
        // SDL would otherwise catch SIGINT and SIGTERM, and the game would
        // no longer end when the system asks it to.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        _sdl_audio_up = true;
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) return;
        _mixer_audio_open = true;
        if (Mix_AllocateChannels(16) != 16) return;
        MixerSpec spec;
        if (Mix_QuerySpec(&spec.frequency, &spec.format, &spec.channels) == 0) return;
        _mixer = spec;
        std::error_code error;
        _enabled = std::filesystem::is_regular_file(_zip_path, error);
    } catch (...) {
        _enabled = false;
    }
}

SoundManager::~SoundManager() {
    if (_mixer_audio_open) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    if (_music) Mix_FreeMusic(_music);
    _sound_cache.clear();
    if (_mixer_audio_open) Mix_CloseAudio();
    if (_sdl_audio_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<unsigned char> SoundManager::_read(const std::string& name) {
    ++_reads;
    if (name.find('\0') != std::string::npos) throw std::runtime_error("bad entry name");

    int error = 0;
    std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open(_zip_path.c_str(), ZIP_RDONLY, &error));
    if (!archive) throw std::runtime_error("cannot open the sound archive");

    // Exact, case-sensitive match of the whole name, "/" separators included.
    const zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), 0);
    if (index < 0) throw std::runtime_error("no such entry");
    const auto entry = static_cast<zip_uint64_t>(index);

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), entry, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw std::runtime_error("unreadable entry");
    // No sound is this large: the entry is damaged, and is not read at all.
    if (stat.size > SFX_MAX_ENTRY_BYTES) throw std::runtime_error("entry larger than any sound");

    std::unique_ptr<zip_file_t, EntryClose> file(
        zip_fopen_index_encrypted(archive.get(), entry, 0, SFX_PASSWORD));
    if (!file) throw std::runtime_error("cannot open the entry");

    // Never more than the stated size is kept, and so never more than the
    // bound: data that goes on beyond it is damage.
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(stat.size));
    unsigned char block[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), block, sizeof block);
        if (got < 0) throw std::runtime_error("damaged entry");
        if (got == 0) break;
        if (static_cast<zip_uint64_t>(got) > stat.size - bytes.size())
            throw std::runtime_error("entry longer than stated");
        bytes.insert(bytes.end(), block, block + got);
    }
    if (bytes.size() != stat.size) throw std::runtime_error("entry shorter than stated");
    if (zip_fclose(file.release()) != 0) throw std::runtime_error("damaged entry");
    return bytes;
}

Mix_Chunk* SoundManager::cached_sound(const std::string& name) const {
    auto found = _sound_cache.find(name);
    return found == _sound_cache.end() ? nullptr : found->second.get();
}

void SoundManager::play_sfx(const std::string& key, double volume) {
    if (!_enabled) return;
    try {
        const std::string name = entry_name_for(key);
        auto cached = _sound_cache.find(name);
        if (cached == _sound_cache.end()) {
            const std::vector<unsigned char> bytes = _read(name);
            // Effects are decoded whole, so the bytes may go once loaded.
            ChunkPtr chunk(Mix_LoadWAV_RW(memory_stream(bytes), 1));
            if (!chunk) return;
            cached = _sound_cache.emplace(name, std::move(chunk)).first;
        }
        Mix_VolumeChunk(cached->second.get(), mixer_volume(volume));
        Mix_PlayChannel(-1, cached->second.get(), 0);
    } catch (...) {
        // An effect that cannot be read or decoded is simply not heard.
    }
}

void SoundManager::play_random_music() {
    if (!_enabled) return;
    play_music(choice(MUSIC_TRACKS));
}

void SoundManager::play_music(std::string_view entry) {
    if (!_enabled) return;
    try {
        std::vector<unsigned char> bytes = _read(std::string(entry));
        Mix_Music* music = Mix_LoadMUS_RW(memory_stream(bytes), 1);
        if (!music) return;  // the track playing now goes on

        // The new track replaces the old one, which stops; the mixer streams
        // from _music_bytes, so they are swapped in only after the old track
        // is freed, and moving the vector keeps its buffer where it is.
        Mix_HaltMusic();
        if (_music) Mix_FreeMusic(_music);
        _music = music;
        _music_bytes = std::move(bytes);

        Mix_PlayMusic(_music, -1);
        Mix_VolumeMusic(mixer_volume(_music_volume));
    } catch (...) {
        // No new track; whatever was playing goes on.
    }
}

void SoundManager::stop_music() {
    if (!_enabled) return;
    Mix_HaltMusic();
}

void SoundManager::set_music_volume(double vol) {
    if (std::isnan(vol)) vol = 0.0;
    _music_volume = std::max(std::min(vol, 1.0), 0.0);
    if (!_enabled) return;
    Mix_VolumeMusic(mixer_volume(_music_volume));
}
