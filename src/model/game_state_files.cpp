// The saved game "psave" and the settings "dsave": JSON files in the data
// folder beside the program.  A save never damages the file it replaces: the
// new content goes to a temporary file in the same folder, is flushed to
// disk and only then renamed over the old one.  A load either builds the
// whole record or throws GameFileError and changes nothing.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#endif

#include "game_state.h"
#include "game_state_json.h"
#include "platform_paths.h"

namespace fs = std::filesystem;
using namespace saved_value;

namespace {

const char* const GAME_FILE = "psave";
const char* const SETTINGS_FILE = "dsave";

// A saved game is a few kilobytes; anything far bigger is not one of ours.
constexpr std::uintmax_t MAX_FILE_BYTES = 1u << 20;
// The deepest value of a saved game is an order's field inside the tablet
// (four levels).  Refusing deep nesting early keeps a crafted file from
// costing stack or time anywhere later.
constexpr int MAX_DEPTH = 32;

BeforeRenameHook before_rename_hook = nullptr;

// Paths travel as UTF-8 text through the public functions.
std::string to_text(const fs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

fs::path from_text(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

fs::path data_path() {
    fs::path dir = fs::absolute(program_dir() / "data");
    fs::create_directories(dir);
    return dir;
}

fs::path file_path(const char* name) { return from_text(_save_path(name)); }

// ---------------------------------------------------------------------------
// Reading values of the tablet.

const Json& entry(const Json& mapping, const char* key) {
    auto it = mapping.find(key);
    if (it == mapping.end()) throw GameFileError(std::string("saved tablet lacks \"") + key + "\"");
    return *it;
}

// The six saved tablet fields, read but not yet made into a Tablet (making
// one may draw random numbers, which a failed load must not do).
struct TabletFields {
    std::vector<std::string> day_list;
    std::string daily_weather;
    bool rain = false;
    std::optional<ECoupon> sale;
    std::vector<LocalEvent> event_list;
    std::vector<PendingOrder> orders;
};

TabletFields read_tablet(const Json& t) {
    if (!t.is_object()) throw GameFileError("saved tablet is not a mapping");
    TabletFields f;

    const Json& days = list_of(entry(t, "day_list"), "day_list", DAY_NAMES.size());
    for (const Json& d : days) f.day_list.push_back(as_string(d, "day_list"));

    f.daily_weather = as_string(entry(t, "daily_weather"), "daily_weather");

    f.rain = as_bool(entry(t, "rain"), "rain");

    const Json& sale = entry(t, "sale");
    if (!sale.is_null()) {
        const Json& s = list_of(sale, "sale", 3);
        f.sale = ECoupon{as_string(s[0], "sale"), as_double(s[1], "sale"), as_string(s[2], "sale")};
    }

    const Json& events = entry(t, "event_list");
    if (!events.is_array()) wrong_kind("event_list", "a list");
    for (const Json& e : events) {
        const Json& pair = list_of(e, "event_list", 2);
        f.event_list.push_back({as_string(pair[0], "event_list"), as_string(pair[1], "event_list")});
    }

    const Json& orders = entry(t, "orders");
    if (!orders.is_array()) wrong_kind("orders", "a list");
    ItemTotals totals("orders");
    for (const Json& o : orders) {
        const Json& order = list_of(o, "orders", 4);
        f.orders.push_back({as_count(order[0], "orders"), as_string(order[1], "orders"),
                            as_count(order[2], "orders"), as_double(order[3], "orders")});
        totals.add(f.orders.back().item_key, f.orders.back().qty);
    }
    return f;
}

Json tablet_to_dict(const Tablet& tablet) {
    Json d = Json::object();
    d["day_list"] = tablet.day_list;
    d["daily_weather"] = tablet.daily_weather;
    d["rain"] = tablet.rain;
    d["sale"] = tablet.sale ? Json::array({tablet.sale->text, tablet.sale->discount, tablet.sale->item_key})
                            : Json(nullptr);
    Json events = Json::array();
    for (const LocalEvent& e : tablet.event_list) events.push_back(Json::array({e.place, e.description}));
    d["event_list"] = std::move(events);
    Json orders = Json::array();
    for (const PendingOrder& o : tablet.orders)
        orders.push_back(Json::array({o.arrival_day, o.item_key, o.qty, o.cost}));
    d["orders"] = std::move(orders);
    return d;
}

// ---------------------------------------------------------------------------
// Decoding whole files.

Json parse_mapping(const std::string& content, const std::string& what) {
    Json::parser_callback_t depth_guard = [&what](int depth, Json::parse_event_t, Json&) {
        if (depth > MAX_DEPTH) throw GameFileError(what + " is nested too deeply");
        return true;
    };
    Json top;
    try {
        top = Json::parse(content, depth_guard);
    } catch (const Json::exception& e) {
        throw GameFileError(what + " is not readable: " + e.what());
    }
    if (!top.is_object()) throw GameFileError(what + " does not hold a mapping");
    return top;
}

struct SavedGame {
    Player player;
    TabletFields tablet;
};

SavedGame decode_game(const std::string& content) {
    Json top = parse_mapping(content, "the saved game");
    auto player = top.find("player");
    if (player == top.end()) throw GameFileError("the saved game has no player");
    auto tablet = top.find("tablet");
    if (tablet == top.end()) throw GameFileError("the saved game has no tablet");
    try {
        return {Player::from_dict(*player), read_tablet(*tablet)};
    } catch (const Json::exception& e) {
        throw GameFileError(std::string("the saved game holds a damaged value: ") + e.what());
    }
}

// Every stored key is set in the stored order; keys that name no field of
// the player change nothing.
void apply_settings(Player& player, const std::string& content) {
    Json top = parse_mapping(content, "the settings file");
    try {
        for (const auto& [key, value] : top.items()) player.set_field(key, value);
    } catch (const Json::exception& e) {
        throw GameFileError(std::string("the settings file holds a damaged value: ") + e.what());
    }
}

// The first check of every file the loaders take, on what was read and on
// what a save is about to write alike.
void check_size(std::size_t size, const std::string& what) {
    if (size > MAX_FILE_BYTES) throw GameFileError(what + " is far too large");
}

std::string read_whole(const fs::path& path, const std::string& what) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw GameFileError(what + " does not exist");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw GameFileError(what + " cannot be opened");
    std::string content;
    char buffer[8192];
    for (;;) {
        in.read(buffer, sizeof buffer);
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        check_size(content.size(), what);  // stops reading a huge file early
        if (!in) {
            if (in.eof() && !in.bad()) break;
            throw GameFileError(what + " cannot be read");
        }
    }
    return content;
}

// The loaders' reading of a whole file's bytes: the size limit, then the
// decoding.  The savers run the same on what they are about to write.
SavedGame decode_game_file(const std::string& content) {
    const std::string what = "the saved game";
    check_size(content.size(), what);
    return decode_game(content);
}

void apply_settings_file(Player& player, const std::string& content) {
    check_size(content.size(), "the settings file");
    apply_settings(player, content);
}

// Runs a load; whatever goes wrong reaches the caller as GameFileError.
template <class Load>
auto as_game_file_error(Load load) -> decltype(load()) {
    try {
        return load();
    } catch (const GameFileError&) {
        throw;
    } catch (const std::exception& e) {
        throw GameFileError(e.what());
    }
}

// ---------------------------------------------------------------------------
// Writing whole files.

std::string encode(const Json& top, const std::string& what) {
    try {
        return top.dump(2) + "\n";
    } catch (const Json::exception& e) {
        // A text that is not UTF-8 cannot be written as JSON.
        throw GameFileError(what + " cannot be written: " + e.what());
    }
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

#ifdef _WIN32

void write_replacing(const fs::path& dir, const fs::path& target, const std::string& content) {
    fs::path temp = dir / (target.filename().wstring() + L".tmp." + std::to_wstring(GetCurrentProcessId()));
    int fd = -1;
    if (_wsopen_s(&fd, temp.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _SH_DENYRW,
                  _S_IREAD | _S_IWRITE) != 0)
        fail("cannot create a temporary file", temp, errno);
    auto give_up = [&](const char* what) {
        int error = errno;
        if (fd >= 0) _close(fd);
        std::error_code ignored;
        fs::remove(temp, ignored);
        fail(what, temp, error);
    };
    std::size_t done = 0;
    while (done < content.size()) {
        unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(content.size() - done, 1u << 20));
        int n = _write(fd, content.data() + done, chunk);
        if (n <= 0) give_up("cannot write the temporary file");
        done += static_cast<std::size_t>(n);
    }
    if (_commit(fd) != 0) give_up("cannot flush the temporary file");
    int closed = _close(fd);
    fd = -1;
    if (closed != 0) give_up("cannot close the temporary file");
    try {
        if (before_rename_hook) before_rename_hook(to_text(temp));
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::error_code error(static_cast<int>(GetLastError()), std::system_category());
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw fs::filesystem_error("cannot replace the saved file", target, error);
    }
}

#else

// Removes the temporary file unless it was renamed into place.  While it
// exists, a lock on it tells other saves that it is in use.
struct TempFile {
    std::string path;
    int fd = -1;
    int lock_fd = -1;  // holds the lock until the rename is done
    bool kept = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!kept) ::unlink(path.c_str());
        if (lock_fd >= 0) ::close(lock_fd);
    }
};

const char* const TEMP_INFIX = ".tmp.";
// mkstemp replaces "XXXXXX" with six letters or digits.
constexpr std::size_t TEMP_SUFFIX_LENGTH = 6;
// A temporary file younger than this may belong to a save that has only
// just made it and not yet locked it.  Saves take milliseconds.
constexpr std::time_t LEFTOVER_AGE_SECONDS = 60;

bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether name is one that write_replacing gives a temporary file of one of
// the two saved files.
bool is_our_temporary_name(const std::string& name) {
    for (const char* file : {GAME_FILE, SETTINGS_FILE}) {
        const std::string prefix = std::string(file) + TEMP_INFIX;
        if (name.size() == prefix.size() + TEMP_SUFFIX_LENGTH && name.compare(0, prefix.size(), prefix) == 0 &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), is_letter_or_digit))
            return true;
    }
    return false;
}

// A save cut short between writing and renaming (the program killed, the
// power gone) leaves its temporary file behind.  Each later save removes
// such leftovers: regular files with exactly our temporary names, not
// changed for a minute and not locked by a save still under way (a lock
// dies with its process).  Anything else in the folder is left alone, not
// even opened, and nothing here can make the save itself fail.
void remove_leftover_temporaries(const fs::path& dir) {
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    const int dir_fd = ::dirfd(folder);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!is_our_temporary_name(name)) continue;
        struct stat named {};
        if (::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            now - named.st_mtime < LEFTOVER_AGE_SECONDS)
            continue;
        const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        // Where the file system has no such locks, the age alone decides.
        const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (same && unlocked) ::unlinkat(dir_fd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(folder);
}

void write_replacing(const fs::path& dir, const fs::path& target, const std::string& content) {
    remove_leftover_temporaries(dir);

    // "psave.tmp.XXXXXX": never the name of a saved file, so a temporary
    // file left behind by a crash is never taken for a save.
    TempFile temp;
    std::string pattern = (dir / (target.filename().string() + TEMP_INFIX + "XXXXXX")).string();
    temp.fd = ::mkstemp(pattern.data());
    if (temp.fd < 0) {
        temp.kept = true;  // nothing was created
        fail("cannot create a temporary file", dir, errno);
    }
    temp.path = pattern;
    // Locked at once, and kept locked through a second descriptor after the
    // file is closed, until it is renamed.  Without the lock (a file system
    // that has none) the save goes on, its file kept by its age alone.
    if (::flock(temp.fd, LOCK_EX) == 0) temp.lock_fd = ::dup(temp.fd);

    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    mode_t mode = 0644;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    if (::fchmod(temp.fd, mode) != 0) fail("cannot set the temporary file's permissions", temp.path, errno);

    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(temp.fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write the temporary file", temp.path, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(temp.fd) != 0) fail("cannot flush the temporary file", temp.path, errno);
    int closed = ::close(temp.fd);
    temp.fd = -1;
    if (closed != 0) fail("cannot close the temporary file", temp.path, errno);

    if (before_rename_hook) before_rename_hook(temp.path);
    if (::rename(temp.path.c_str(), target.c_str()) != 0) fail("cannot replace the saved file", target, errno);
    temp.kept = true;

    // Make the rename itself durable.  The new file is in place already, so
    // a folder that cannot be flushed is not reported as a failed save.
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

#endif

}  // namespace

void set_before_rename_hook(BeforeRenameHook hook) { before_rename_hook = hook; }

std::string data_dir() { return to_text(data_path()); }

std::string _save_path(const std::string& name) { return to_text(data_path() / from_text(name)); }

void save_game(const Player& player, const Tablet& tablet) {
    fs::path path = file_path(GAME_FILE);
    Json top = Json::object();
    top["player"] = player.to_dict();
    top["tablet"] = tablet_to_dict(tablet);
    std::string content = encode(top, "the game");
    // Never replace a good save with one that could not be loaded again: the
    // exact bytes go through the loader's own checks, the size limit first.
    try {
        decode_game_file(content);
    } catch (const GameFileError& e) {
        throw GameFileError(std::string("the game cannot be saved: ") + e.what());
    }
    write_replacing(path.parent_path(), path, content);
}

std::pair<Player, Tablet> load_game() {
    return as_game_file_error([] {
        SavedGame saved = decode_game_file(read_whole(file_path(GAME_FILE), "the saved game"));
        TabletFields& t = saved.tablet;
        Tablet tablet(std::move(t.day_list), std::move(t.daily_weather), t.rain, std::move(t.sale),
                      std::move(t.event_list), std::move(t.orders));
        return std::pair<Player, Tablet>(std::move(saved.player), std::move(tablet));
    });
}

bool has_saved_game() { return fs::is_regular_file(file_path(GAME_FILE)); }

void delete_saved_game() {
    fs::path path = file_path(GAME_FILE);
    if (fs::is_directory(fs::symlink_status(path)))
        throw fs::filesystem_error("the saved game is a folder", path,
                                   std::make_error_code(std::errc::is_a_directory));
    fs::remove(path);  // a missing file is no error
}

bool saved_game_may_remain() noexcept {
    try {
        std::error_code ec;
        // Missing, or a data folder that is no folder: either way not found.
        const fs::path path = fs::absolute(program_dir() / "data" / GAME_FILE, ec);
        if (ec) return true;
        return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    } catch (...) {
        return true;
    }
}

void save_settings(const Player& player) {
    fs::path path = file_path(SETTINGS_FILE);
    Json top = Json::object();
    top["music_volume"] = player.music_volume;
    top["speech_enabled"] = player.speech_enabled;
    top["speech_rate"] = player.speech_rate;
    top["speech_volume"] = player.speech_volume;
    top["speech_voice"] = player.speech_voice;
    std::string content = encode(top, "the settings");
    // As with the game: a settings file that would not load again (a volume
    // that is not a number, written as null, or a file beyond the size
    // limit) is not written.
    try {
        Player reloaded;
        apply_settings_file(reloaded, content);
    } catch (const GameFileError& e) {
        throw GameFileError(std::string("the settings cannot be saved: ") + e.what());
    }
    write_replacing(path.parent_path(), path, content);
}

void load_settings(Player& player) {
    as_game_file_error([&player] {
        fs::path path = file_path(SETTINGS_FILE);
        if (!fs::is_regular_file(path)) return;
        Player updated = player;
        apply_settings_file(updated, read_whole(path, "the settings file"));
        player = std::move(updated);
    });
}
