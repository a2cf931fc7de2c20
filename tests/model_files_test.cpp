// The saved game and the settings file: round trips, damaged files and
// saves that fail half-way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "game_state.h"
#include "platform_paths.h"
#include "scripted_random.h"

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> keys_of(const Json& mapping) {
    std::vector<std::string> keys;
    for (const auto& item : mapping.items()) keys.push_back(item.key());
    return keys;
}

// A game in the middle of a day, every field away from its default.
Player busy_player(const std::string& name) {
    Player p;
    p.name = name;
    p.lemons = 36;
    p.sugar = 4;
    p.cups = 75;
    p.boards = 2;
    p.posters = 3;
    p.cash = 25.0;  // whole-valued money must still come back as floating-point
    p.day = 9;
    p.glasses_sold = {14, 120};
    p.profits = {7.0, 61.35};
    p.music_volume = 0.2;
    p.speech_enabled = false;
    p.speech_rate = 210;
    p.speech_volume = 0.75;
    p.speech_voice = 3;
    p.goal = Goal{200.0, 30};
    p.mode = 2;
    p.cart = {{"lemons", 36, 8.1}, {"poster board", 10, 4.99}};
    return p;
}

// Every field given, an e-coupon among them: making it draws nothing.
Tablet busy_tablet() {
    return Tablet({"Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "Monday", "Tuesday"},
                  "cloudy", true, SALE_OPTIONS[1], {EVENTS[5]},
                  {{10, "sugar", 5, 4.5}, {11, "cups", 100, 6.0}});
}

// Runs body in a child process and gives its exit code (a signal as its
// negative number).  For what must not touch this process: other users,
// resource limits.
int in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int code = 90;
        try {
            code = body();
        } catch (...) {
            code = 91;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

constexpr int SAVE_THREW = 0;
constexpr int SAVE_RETURNED = 1;
constexpr int CANNOT_DROP_ROOT = 3;

int save_result(const std::function<void()>& save) {
    try {
        save();
        return SAVE_RETURNED;
    } catch (const std::exception&) {
        return SAVE_THREW;
    }
}

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rozezazo-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        program = pattern;
        set_program_dir_override(program);
    }
    void TearDown() override {
        set_before_rename_hook(nullptr);
        set_program_dir_override(std::nullopt);
        std::error_code ec;
        fs::permissions(program / "data", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(program, ec);
    }
    fs::path data() const { return program / "data"; }
    fs::path psave() const { return data() / "psave"; }
    fs::path dsave() const { return data() / "dsave"; }

    fs::path program;
};

}  // namespace

TEST_F(DataFolder, LiesBesideTheProgramAndIsMadeByEveryCall) {
    EXPECT_EQ(fs::path(data_dir()), data());
    EXPECT_TRUE(fs::path(data_dir()).is_absolute());
    EXPECT_EQ(fs::path(_save_path("psave")), psave());

    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"data_dir", [] { data_dir(); }},
        {"_save_path", [] { _save_path("dsave"); }},
        {"has_saved_game", [] { EXPECT_FALSE(has_saved_game()); }},
        {"delete_saved_game", [] { delete_saved_game(); }},
        {"load_game", [] { EXPECT_THROW(load_game(), GameFileError); }},
        {"load_settings", [] { Player p; load_settings(p); EXPECT_EQ(p, Player{}); }},
        {"save_game", [] { save_game(Player{}, busy_tablet()); }},
        {"save_settings", [] { save_settings(Player{}); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        fs::remove_all(data());
        call();
        EXPECT_TRUE(fs::is_directory(data()));
    }
    // An existing folder and what it holds are left alone.
    write_bytes(data() / "help.html", "<p>help</p>");
    data_dir();
    EXPECT_EQ(read_bytes(data() / "help.html"), "<p>help</p>");
}

TEST_F(DataFolder, GameRoundTripKeepsEveryValueAndKind) {
    for (const std::string name : {"Vantrill", "Zoë", "小明"}) {
        SCOPED_TRACE(name);
        const Player player = busy_player(name);
        const Tablet tablet = busy_tablet();
        save_game(player, tablet);

        const Json file = Json::parse(read_bytes(psave()));
        EXPECT_EQ(keys_of(file), (std::vector<std::string>{"player", "tablet"}));
        EXPECT_EQ(file["player"], player.to_dict());
        EXPECT_EQ(keys_of(file["tablet"]), (std::vector<std::string>{"day_list", "daily_weather", "rain",
                                                                     "sale", "event_list", "orders"}));
        const Json& p = file["player"];
        EXPECT_EQ(p["name"], name);
        EXPECT_TRUE(p["lemons"].is_number_integer());
        EXPECT_TRUE(p["cash"].is_number_float());
        EXPECT_TRUE(p["profits"][0].is_number_float());
        EXPECT_TRUE(p["glasses_sold"][1].is_number_integer());
        EXPECT_TRUE(p["speech_enabled"].is_boolean());
        EXPECT_TRUE(p["goal"][0].is_number_float());
        EXPECT_TRUE(p["goal"][1].is_number_integer());
        EXPECT_EQ(p["cart"][1], Json::parse(R"(["poster board", 10, 4.99])"));
        EXPECT_TRUE(p["cart"][0][2].is_number_float());
        const Json& t = file["tablet"];
        EXPECT_EQ(t["rain"], true);
        EXPECT_EQ(t["sale"], Json::array({SALE_OPTIONS[1].text, SALE_OPTIONS[1].discount, SALE_OPTIONS[1].item_key}));
        EXPECT_TRUE(t["sale"][1].is_number_float());
        EXPECT_EQ(t["event_list"], Json::array({Json::array({EVENTS[5].place, EVENTS[5].description})}));
        EXPECT_EQ(t["orders"][1], Json::parse(R"([11, "cups", 100, 6.0])"));
        EXPECT_TRUE(t["orders"][1][3].is_number_float());

        ScriptedRandomScope no_draws;  // a saved coupon, weather and event are kept
        auto [loaded_player, loaded_tablet] = load_game();
        EXPECT_EQ(loaded_player, player);
        EXPECT_EQ(loaded_tablet, tablet);
    }
    // A save leaves no temporary file behind.
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"psave"}));
}

TEST_F(DataFolder, SavedGameWithoutCouponRollsAgainOnLoad) {
    const Player player = busy_player("Ann");
    Tablet tablet = busy_tablet();
    tablet.sale.reset();
    save_game(player, tablet);
    const std::string saved = read_bytes(psave());
    {
        ScriptedRandomScope script;
        script.source.chance(51).pick(SALE_OPTIONS.size(), 2);
        auto [loaded_player, loaded_tablet] = load_game();
        EXPECT_EQ(loaded_tablet.sale, SALE_OPTIONS[2]);
        loaded_tablet.sale.reset();
        EXPECT_EQ(loaded_tablet, tablet);
        EXPECT_EQ(loaded_player, player);
    }
    {
        ScriptedRandomScope script;
        script.source.chance(50);
        EXPECT_FALSE(load_game().second.sale.has_value());
    }
    EXPECT_EQ(read_bytes(psave()), saved);
}

TEST_F(DataFolder, PlayerFieldsMissingFromTheFileKeepTheirDefaults) {
    save_game(Player{}, busy_tablet());
    Json file = Json::parse(read_bytes(psave()));
    file["player"] = Json::parse(R"({"name": "Ann", "cash": 3.5, "favourite colour": "blue"})");
    write_bytes(psave(), file.dump());

    Player expected;
    expected.name = "Ann";
    expected.cash = 3.5;
    ScriptedRandomScope no_draws;
    EXPECT_EQ(load_game().first, expected);
}

// Both files are text that anyone can edit: a name loaded from either is
// cleaned as a typed one is.
TEST_F(DataFolder, NamesFromEitherFileAreTakenAsTyped) {
    struct Case {
        const char* stored;  // as it stands in the file, JSON escapes and all
        const char* name;
    };
    const Case cases[] = {
        {R"("Ann\u0000Lee")", "Ann Lee"},
        {R"("\u0000")", "Vantrill"},
        {R"("\u0007\t\u001b\u007f\u0085\u009f")", "Vantrill"},
        {R"(" \u00a0Zo\u00eb\n")", "Zoë"},
        {R"("\u05e9\u05e8\u05d4 \ud83c\udf4b")", "שרה 🍋"},
    };
    save_game(Player{}, busy_tablet());
    Json game = Json::parse(read_bytes(psave()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        game["player"]["name"] = Json::parse(c.stored);
        write_bytes(psave(), game.dump());
        EXPECT_EQ(load_game().first.name, c.name);

        write_bytes(dsave(), std::string(R"({"speech_rate": 150, "name": )") + c.stored + "}");
        Player p;
        load_settings(p);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.speech_rate, 150);
    }
}

TEST_F(DataFolder, TabletLackingAnyKeyFailsTheWholeLoad) {
    save_game(busy_player("Ann"), busy_tablet());
    const Json good = Json::parse(read_bytes(psave()));
    for (const char* key : {"day_list", "daily_weather", "rain", "sale", "event_list", "orders"}) {
        SCOPED_TRACE(key);
        Json file = good;
        file["tablet"].erase(key);
        write_bytes(psave(), file.dump());
        ScriptedRandomScope no_draws;  // no Tablet is made
        try {
            load_game();
            ADD_FAILURE() << "loaded";
        } catch (const GameFileError& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
}

TEST_F(DataFolder, SettingsRoundTripAndEveryStoredKeyApplies) {
    Player fresh;
    load_settings(fresh);  // no "dsave" yet
    EXPECT_EQ(fresh, Player{});
    EXPECT_FALSE(fs::exists(dsave()));

    Player source = busy_player("Ann");
    source.speech_volume = 1.0;
    save_settings(source);
    const Json file = Json::parse(read_bytes(dsave()));
    EXPECT_EQ(keys_of(file), (std::vector<std::string>{"music_volume", "speech_enabled", "speech_rate",
                                                        "speech_volume", "speech_voice"}));
    EXPECT_TRUE(file["speech_volume"].is_number_float());
    EXPECT_TRUE(file["speech_rate"].is_number_integer());
    EXPECT_TRUE(file["speech_enabled"].is_boolean());

    Player loaded;
    load_settings(loaded);
    Player expected;
    expected.music_volume = 0.2;
    expected.speech_enabled = false;
    expected.speech_rate = 210;
    expected.speech_volume = 1.0;
    expected.speech_voice = 3;
    EXPECT_EQ(loaded, expected);

    // Keys beyond the five set their fields too; unknown keys change nothing.
    write_bytes(dsave(), R"({"speech_rate": 150, "cash": 99.5, "colour": "red"})");
    Player widened;
    load_settings(widened);
    expected = Player{};
    expected.speech_rate = 150;
    expected.cash = 99.5;
    EXPECT_EQ(widened, expected);

    // A folder called "dsave" is no settings file.
    fs::remove(dsave());
    fs::create_directory(dsave());
    Player unchanged = busy_player("Ann");
    load_settings(unchanged);
    EXPECT_EQ(unchanged, busy_player("Ann"));
}

TEST_F(DataFolder, OnlyAFileCalledPsaveIsASavedGame) {
    EXPECT_FALSE(has_saved_game());
    delete_saved_game();  // nothing to delete is no error

    // A temporary file left by an interrupted save is not a save.
    fs::create_directories(data());
    write_bytes(data() / "psave.tmp.Ab12Cd", Json{{"player", Json::object()}}.dump());
    EXPECT_FALSE(has_saved_game());
    EXPECT_THROW(load_game(), GameFileError);

    save_game(Player{}, busy_tablet());
    EXPECT_TRUE(has_saved_game());
    delete_saved_game();
    EXPECT_FALSE(has_saved_game());
    EXPECT_FALSE(fs::exists(psave()));
    delete_saved_game();

    // A folder called "psave": no save, and nothing that pretends otherwise.
    fs::create_directories(psave() / "inside");
    EXPECT_FALSE(has_saved_game());
    EXPECT_THROW(load_game(), GameFileError);
    EXPECT_THROW(delete_saved_game(), fs::filesystem_error);
    EXPECT_THROW(save_game(Player{}, busy_tablet()), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(psave() / "inside"));
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"psave", "psave.tmp.Ab12Cd"}));
}

TEST_F(DataFolder, DataFolderThatCannotBeMadeReachesTheCaller) {
    write_bytes(program / "data", "not a folder");
    EXPECT_THROW(data_dir(), fs::filesystem_error);
    EXPECT_THROW(has_saved_game(), fs::filesystem_error);
    EXPECT_THROW(delete_saved_game(), fs::filesystem_error);
    EXPECT_THROW(save_game(Player{}, busy_tablet()), fs::filesystem_error);
    EXPECT_THROW(save_settings(Player{}), fs::filesystem_error);
    // The loads speak with one voice, so the window needs one catch.
    EXPECT_THROW(load_game(), GameFileError);
    Player p = busy_player("Ann");
    EXPECT_THROW(load_settings(p), GameFileError);
    EXPECT_EQ(p, busy_player("Ann"));
    EXPECT_EQ(read_bytes(program / "data"), "not a folder");
}

// The end of a game asks this after a failed removal, to tell the player only
// about a saved game that is really left behind.
TEST_F(DataFolder, SavedGameMayRemainOnlyWhereSomethingStands) {
    struct Case {
        const char* what;
        std::function<void()> make;
        bool remains;
    };
    const Case cases[] = {
        {"no data folder", [] {}, false},
        {"a data folder without psave", [&] { fs::create_directory(data()); }, false},
        {"a file where the data folder belongs", [&] { write_bytes(data(), "not a folder"); }, false},
        {"a data folder linked to nowhere", [&] { fs::create_directory_symlink(program / "gone", data()); }, false},
        {"a saved game", [&] { save_game(Player{}, busy_tablet()); }, true},
        {"a folder called psave", [&] { fs::create_directories(psave()); }, true},
        {"a link to nowhere called psave",
         [&] {
             fs::create_directory(data());
             fs::create_symlink(program / "gone", psave());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data());
        c.make();
        const bool data_was_there = fs::exists(fs::symlink_status(data()));
        EXPECT_EQ(saved_game_may_remain(), c.remains);
        EXPECT_EQ(fs::exists(fs::symlink_status(data())), data_was_there) << "no folder is made";
    }
}

// The earlier file must survive every failed save byte for byte, and no
// temporary file may stay behind.
namespace {

struct SavedFile {
    const char* name;
    std::function<void()> save_first;
    std::function<void()> save_again;
};

const std::vector<SavedFile> SAVED_FILES = {
    {"psave", [] { save_game(busy_player("Ann"), busy_tablet()); },
     [] { save_game(busy_player("Bob"), Tablet(DAY_NAMES, "hot", false, SALE_OPTIONS[0], {EVENTS[0]}, {})); }},
    {"dsave", [] { save_settings(busy_player("Ann")); }, [] { save_settings(Player{}); }},
};

}  // namespace

TEST_F(DataFolder, FailureBetweenWriteAndRenameKeepsTheEarlierFile) {
    static std::string temp_path, temp_content;
    set_before_rename_hook([](const std::string& path) {
        temp_path = path;
        temp_content = read_bytes(path);
        throw std::runtime_error("power cut");
    });
    for (const SavedFile& file : SAVED_FILES) {
        SCOPED_TRACE(file.name);
        // The very first save failing leaves no file at all.
        EXPECT_THROW(file.save_first(), std::runtime_error);
        EXPECT_FALSE(fs::exists(data() / file.name));

        set_before_rename_hook(nullptr);
        file.save_first();
        const std::string before = read_bytes(data() / file.name);
        set_before_rename_hook([](const std::string& path) {
            temp_path = path;
            temp_content = read_bytes(path);
            throw std::runtime_error("power cut");
        });
        EXPECT_THROW(file.save_again(), std::runtime_error);
        EXPECT_EQ(read_bytes(data() / file.name), before);
        EXPECT_EQ(fs::path(temp_path).parent_path(), data());
        EXPECT_NE(fs::path(temp_path).filename(), "psave");
        EXPECT_NE(fs::path(temp_path).filename(), "dsave");
        EXPECT_FALSE(fs::exists(temp_path));

        // The temporary file held the whole new content before the rename.
        set_before_rename_hook(nullptr);
        file.save_again();
        EXPECT_EQ(read_bytes(data() / file.name), temp_content);
        set_before_rename_hook([](const std::string&) { throw std::runtime_error("power cut"); });
    }
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"psave", "dsave"}));
}

namespace {

void make_old(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
}

}  // namespace

TEST_F(DataFolder, SavesKilledBeforeTheRenameLeaveNothingForTheNextSave) {
    // Each save is killed after writing its temporary file; the files it
    // left stay until a save comes a minute later, which removes them all.
    for (const SavedFile& file : SAVED_FILES) {
        SCOPED_TRACE(file.name);
        file.save_first();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(in_child([&] {
                          set_before_rename_hook([](const std::string&) { _exit(7); });
                          file.save_again();
                          return 0;
                      }),
                      7);
        }
    }
    std::set<std::string> left = names_in(data());
    ASSERT_EQ(left.size(), 8u);
    for (const std::string& name : left) make_old(data() / name);
    save_settings(busy_player("Ann"));
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"psave", "dsave"}));
}

TEST_F(DataFolder, OnlyOurOwnStaleTemporariesAreRemoved) {
    // Two minutes old unless said otherwise.  Gone: exactly "psave" or
    // "dsave", ".tmp." and six letters or digits, a regular file, unlocked.
    data_dir();
    const std::vector<std::string> removed = {"psave.tmp.Ab3xY9", "dsave.tmp.QWERTY", "psave.tmp.000000"};
    const std::vector<std::string> lookalikes = {
        "psave.tmp",        "psave.tmp.",        "psave.tmp.abc",      "psave.tmp.ABCDEFG", "xpsave.tmp.ABCDEF",
        "psave.tmp.AB-DEF", "psave.tmp.AB DEF",  "psave.TMP.ABCDEF",   "Psave.tmp.ABCDEF",  "psave.tmp.ABCDEF.bak",
        "sfx.zip.tmp.ABCDEF", "psave.tmp.ABCD\xc3\xa9", "notes.txt"};
    for (const std::string& name : removed) write_bytes(data() / name, "{\"player\":");
    for (const std::string& name : lookalikes) write_bytes(data() / name, "keep me");
    fs::create_directory(data() / "psave.tmp.FOLDER");
    fs::create_symlink("notes.txt", data() / "dsave.tmp.LINKED");
    ASSERT_EQ(mkfifo((data() / "dsave.tmp.PIPE00").c_str(), 0600), 0);
    // Another copy of the game saving at this moment: its temporary is
    // locked, or so new that it may not be locked yet.
    write_bytes(data() / "psave.tmp.LOCKED", "being written");
    write_bytes(data() / "dsave.tmp.FRESH1", "just made");
    for (const std::string& name : names_in(data()))
        if (name != "dsave.tmp.FRESH1" && name != "dsave.tmp.PIPE00") make_old(data() / name);
    const int other_save = ::open((data() / "psave.tmp.LOCKED").c_str(), O_RDONLY);
    ASSERT_GE(other_save, 0);
    ASSERT_EQ(flock(other_save, LOCK_EX), 0);

    std::set<std::string> kept = names_in(data());
    for (const std::string& name : removed) kept.erase(name);
    kept.insert("psave");
    save_game(busy_player("Ann"), busy_tablet());
    EXPECT_EQ(names_in(data()), kept);
    for (const std::string& name : lookalikes) EXPECT_EQ(read_bytes(data() / name), "keep me") << name;
    EXPECT_TRUE(fs::is_directory(data() / "psave.tmp.FOLDER"));
    EXPECT_TRUE(fs::is_symlink(data() / "dsave.tmp.LINKED"));

    // That other save ended without renaming (its program was killed).
    ::close(other_save);
    save_settings(busy_player("Ann"));
    kept.erase("psave.tmp.LOCKED");
    kept.insert("dsave");
    EXPECT_EQ(names_in(data()), kept);
}

TEST_F(DataFolder, WriteCutShortKeepsTheEarlierFile) {
    // A file size limit makes the write stop part-way, as a full disk
    // would, and binds root as much as anyone.
    for (const SavedFile& file : SAVED_FILES) {
        SCOPED_TRACE(file.name);
        file.save_first();
        const std::string before = read_bytes(data() / file.name);
        int code = in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{20, 20};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
            return save_result(file.save_again);
        });
        EXPECT_EQ(code, SAVE_THREW);
        EXPECT_EQ(read_bytes(data() / file.name), before);
    }
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"psave", "dsave"}));
}

TEST_F(DataFolder, ReadOnlyFolderKeepsTheEarlierFile) {
    // Root writes into read-only folders, so when the tests run as root the
    // save is tried in a child process that has become the user "nobody".
    data_dir();
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    for (const SavedFile& file : SAVED_FILES) {
        SCOPED_TRACE(file.name);
        fs::permissions(data(), fs::perms::all, fs::perm_options::add);
        file.save_first();
        fs::permissions(data() / file.name, fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
        const std::string before = read_bytes(data() / file.name);
        auto save_as_someone = [&] {
            return in_child([&] {
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return CANNOT_DROP_ROOT;
                return save_result(file.save_again);
            });
        };

        fs::permissions(data(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        int code = save_as_someone();
        if (code == CANNOT_DROP_ROOT) GTEST_SKIP() << "running as root without the right to become another user";
        EXPECT_EQ(code, SAVE_THREW);
        EXPECT_EQ(read_bytes(data() / file.name), before);
        EXPECT_EQ(names_in(data()).size(), file.name == std::string("psave") ? 1u : 2u);

        // The same save goes through once the folder is writable: the failure
        // above came from the folder, not from anything else.
        fs::permissions(data(), fs::perms::all, fs::perm_options::add);
        EXPECT_EQ(save_as_someone(), SAVE_RETURNED);
        EXPECT_NE(read_bytes(data() / file.name), before);
    }
}

TEST_F(DataFolder, SaveThatCouldNotBeLoadedAgainIsRefused) {
    save_game(busy_player("Ann"), busy_tablet());
    const std::string before = read_bytes(psave());
    Player bad_name = busy_player("Ann");
    bad_name.name = "Ann\xff";  // not UTF-8
    Player no_cash = busy_player("Ann");
    no_cash.cash = std::nan("");  // JSON has no word for it
    Player too_many_lemons = busy_player("Ann");
    too_many_lemons.lemons = MAX_SAVED_COUNT + 1;
    for (const Player& player : {bad_name, no_cash, too_many_lemons}) {
        EXPECT_THROW(save_game(player, busy_tablet()), GameFileError);
        EXPECT_EQ(read_bytes(psave()), before);
    }
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"psave"}));
}

TEST_F(DataFolder, SaveLargerThanTheLoaderTakesIsRefused) {
    // The loader takes at most 1 MiB.  A settings file may set any field of
    // the player, and a cart of 55,000 lines fits in one (935 KB), yet the
    // game saved with it is three times larger.  A name fills the game file
    // byte for byte: up to the limit it saves and loads, one byte more is
    // refused and the earlier save stays.
    constexpr std::size_t limit = 1u << 20;
    save_game(busy_player(""), busy_tablet());
    const std::size_t unnamed = fs::file_size(psave());
    save_game(busy_player("Ann"), busy_tablet());
    const std::string before = read_bytes(psave());

    std::string settings = R"({"music_volume":0.5,"cart":[)";
    for (int i = 0; i < 55'000; ++i) settings += i ? R"(,["lemons",1,0.0])" : R"(["lemons",1,0.0])";
    settings += "]}";
    ASSERT_LT(settings.size(), limit);
    write_bytes(dsave(), settings);
    Player from_settings = busy_player("Ann");
    load_settings(from_settings);
    ASSERT_EQ(from_settings.cart.size(), 55'000u);

    struct Case {
        const char* what;
        Player player;
        bool saved;
    };
    const Case cases[] = {
        {"cart set by the settings file", from_settings, false},
        {"name one byte over the limit", busy_player(std::string(limit - unnamed + 1, 'a')), false},
        {"name of a megabyte", busy_player(std::string(limit, 'a')), false},
        {"name filling the file to the limit", busy_player(std::string(limit - unnamed, 'a')), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(psave(), before);
        if (!c.saved) {
            EXPECT_THROW(save_game(c.player, busy_tablet()), GameFileError);
            EXPECT_EQ(read_bytes(psave()), before);
            EXPECT_EQ(load_game().first, busy_player("Ann"));
        } else {
            save_game(c.player, busy_tablet());
            EXPECT_EQ(fs::file_size(psave()), limit);
            EXPECT_EQ(load_game().first, c.player);
        }
    }
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"psave", "dsave"}));
}

TEST_F(DataFolder, SettingsThatCouldNotBeLoadedAgainAreRefused) {
    // JSON has no word for these numbers: written, they would come back as
    // null and every later load of the settings would fail.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::function<void(Player&)>>> cases = {
        {"music volume not a number", [nan](Player& p) { p.music_volume = nan; }},
        {"music volume infinite", [inf](Player& p) { p.music_volume = inf; }},
        {"speech volume not a number", [nan](Player& p) { p.speech_volume = -nan; }},
        {"speech volume below every number", [inf](Player& p) { p.speech_volume = -inf; }},
    };
    save_settings(busy_player("Ann"));
    const std::string before = read_bytes(dsave());
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        Player player = busy_player("Bob");
        spoil(player);
        try {
            save_settings(player);
            ADD_FAILURE() << "saved";
        } catch (const GameFileError& e) {
            EXPECT_NE(std::string(e.what()).find("volume"), std::string::npos) << e.what();
        }
        EXPECT_EQ(read_bytes(dsave()), before);
        Player loaded;
        load_settings(loaded);  // the earlier settings still load
        EXPECT_EQ(loaded.speech_voice, 3);
    }
    EXPECT_EQ(names_in(data()), (std::set<std::string>{"dsave"}));
}

namespace {

// Where a saved game holds a count, and the key a refusal names.
struct CountPlace {
    const char* pointer;
    const char* key;
};

const CountPlace SAVED_COUNTS[] = {
    {"/player/lemons", "lemons"},         {"/player/sugar", "sugar"},
    {"/player/cups", "cups"},             {"/player/boards", "boards"},
    {"/player/posters", "posters"},       {"/player/day", "day"},
    {"/player/glasses_sold/0", "glasses_sold"}, {"/player/glasses_sold/1", "glasses_sold"},
    {"/player/goal/1", "goal"},           {"/player/cart/0/1", "cart"},
    {"/tablet/orders/0/0", "orders"},     {"/tablet/orders/0/2", "orders"},
};

}  // namespace

TEST_F(DataFolder, CountsNoPlayReachesAreRefusedAtTheBound) {
    // Beyond the bound the rules could overflow an int (three times a sugar
    // of 715,827,883 does); up to it, in either sign, a count loads as saved.
    save_game(busy_player("Ann"), busy_tablet());
    const Json good = Json::parse(read_bytes(psave()));
    constexpr long long bound = MAX_SAVED_COUNT;
    const long long refused[] = {bound + 1, -bound - 1, 715'827'883, std::numeric_limits<int>::max(),
                                 std::numeric_limits<int>::min()};
    for (const CountPlace& place : SAVED_COUNTS) {
        SCOPED_TRACE(place.pointer);
        const Json::json_pointer at(place.pointer);
        const bool in_player = std::string(place.pointer).rfind("/player/", 0) == 0;
        for (long long value : {bound, -bound}) {
            SCOPED_TRACE(value);
            Json file = good;
            file[at] = value;
            write_bytes(psave(), file.dump());
            ScriptedRandomScope no_draws;
            auto [player, tablet] = load_game();
            save_game(player, tablet);
            EXPECT_EQ(Json::parse(read_bytes(psave()))[at], value);
            if (in_player) {
                write_bytes(dsave(), file["player"].dump());
                Player settings;
                load_settings(settings);
                EXPECT_EQ(settings.to_dict(), file["player"]);
            }
        }
        for (long long value : refused) {
            SCOPED_TRACE(value);
            Json file = good;
            file[at] = value;
            write_bytes(psave(), file.dump());
            try {
                ScriptedRandomScope no_draws;
                load_game();
                ADD_FAILURE() << "loaded";
            } catch (const GameFileError& e) {
                EXPECT_NE(std::string(e.what()).find(std::string("\"") + place.key + "\""), std::string::npos)
                    << e.what();
            }
            if (in_player) {
                write_bytes(dsave(), file["player"].dump());
                Player settings = busy_player("Bob");
                EXPECT_THROW(load_settings(settings), GameFileError);
                EXPECT_EQ(settings, busy_player("Bob"));
            }
        }
    }
}

TEST_F(DataFolder, GameLoadedAtTheBoundPlaysOnExactly) {
    // Every count at the bound, in either sign, through a day's end: the
    // roll-over, the delivery of an order of each item and the goal.  Counts
    // grown past the bound are then not saved over the last good game.
    constexpr int bound = MAX_SAVED_COUNT;
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        const int n = sign * bound;
        Player saved = busy_player("Ann");
        saved.lemons = saved.sugar = saved.cups = saved.boards = saved.posters = n;
        saved.day = n;
        saved.glasses_sold = {n, n};
        saved.goal = Goal{200.0, n};
        Tablet tablet = busy_tablet();
        tablet.orders.clear();
        for (const std::string& key : ITEM_KEYS) tablet.orders.push_back({n, key, n, 1.0});
        save_game(saved, tablet);
        const std::string file = read_bytes(psave());

        auto [player, loaded] = load_game();
        ScriptedRandomScope script;
        script.source.pick(EVENTS.size(), 0).pick(WEATHER_CHOICES.size(), 1).chance(10);
        if (sign > 0) script.source.chance(75).range(1, bound, bound - 1);  // poster damage at its worst
        std::vector<std::string> lines = loaded.advance_day(player);
        const std::vector<std::string> delivered = loaded.do_delivery(player);
        EXPECT_EQ(delivered.size(), 4u);
        EXPECT_EQ(player.day, n + 1);
        EXPECT_EQ(player.glasses_sold, (std::array<int, 2>{0, 2 * n}));
        EXPECT_EQ(player.lemons, 2 * n);
        EXPECT_EQ(player.sugar, 2 * n);
        EXPECT_EQ(player.cups, 2 * n);
        EXPECT_EQ(player.boards, 2 * n);
        if (sign > 0) {
            EXPECT_EQ(player.posters, bound - 33'333'334);
            EXPECT_EQ(lines, std::vector<std::string>{"33333334 of your advertisement posters were lost to weather damage."});
        } else {
            EXPECT_EQ(player.posters, n);
        }
        EXPECT_EQ(loaded.goal_status(player), std::make_pair(true, false));
        EXPECT_THROW(save_game(player, loaded), GameFileError);
        EXPECT_EQ(read_bytes(psave()), file);
    }
}

TEST_F(DataFolder, CartAndOrdersHoldingMoreOfOneItemThanACountAreRefused) {
    // Lines each within the bound can still add up past it: 25 orders of a
    // hundred million cups overflowed the stock at their delivery, as a cart
    // of such lines did at a same-day checkout.  One item's running total is
    // what counts; other items, and lines that cancel out, load as saved.
    constexpr int bound = MAX_SAVED_COUNT;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> lines;
        bool loads;
    };
    const Case cases[] = {
        {"one item at the bound", {{"cups", bound}}, true},
        {"each item at the bound", {{"lemons", bound}, {"sugar", bound}, {"cups", bound}, {"poster board", bound}}, true},
        {"lines that cancel out", {{"cups", bound}, {"cups", -bound}, {"cups", bound}}, true},
        // Delivered in their order, the stock passes through every running total.
        {"a running total past the bound", {{"cups", bound}, {"cups", bound}, {"cups", -bound}}, false},
        {"one more than the bound", {{"cups", bound}, {"cups", 1}}, false},
        {"below minus the bound", {{"lemons", -bound}, {"lemons", -1}}, false},
        {"25 full orders of cups", std::vector<std::pair<std::string, int>>(25, {"cups", bound}), false},
    };
    save_game(busy_player("Ann"), busy_tablet());
    const Json good = Json::parse(read_bytes(psave()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json orders = Json::array(), cart = Json::array();
        for (const auto& [item, qty] : c.lines) {
            orders.push_back(Json::array({2, item, qty, 1.0}));
            cart.push_back(Json::array({item, qty, 1.0}));
        }
        for (const char* place : {"/tablet/orders", "/player/cart"}) {
            SCOPED_TRACE(place);
            Json file = good;
            file[Json::json_pointer(place)] = place[1] == 't' ? orders : cart;
            write_bytes(psave(), file.dump());
            ScriptedRandomScope no_draws;
            if (c.loads) {
                auto [player, tablet] = load_game();
                EXPECT_EQ(place[1] == 't' ? tablet.orders.size() : player.cart.size(), c.lines.size());
            } else {
                EXPECT_THROW(load_game(), GameFileError);
            }
        }
        // The settings file may set the cart as well.
        write_bytes(dsave(), Json{{"cart", cart}}.dump());
        Player settings = busy_player("Bob");
        if (c.loads) {
            load_settings(settings);
            EXPECT_EQ(settings.cart.size(), c.lines.size());
        } else {
            EXPECT_THROW(load_settings(settings), GameFileError);
            EXPECT_EQ(settings, busy_player("Bob"));
        }
    }
}

// Every damaged file fails both loaders with GameFileError and changes
// nothing.  Files named "game-..." are mappings that a settings load may
// take (their keys name no player field or a field they fit); all others
// must fail it too.
namespace {

void expect_clean_failure(const std::string& label, const std::string& bytes, bool settings_may_load,
                          const fs::path& psave, const fs::path& dsave) {
    SCOPED_TRACE(label);
    write_bytes(psave, bytes);
    try {
        ScriptedRandomScope no_draws;
        load_game();
        ADD_FAILURE() << "the saved game loaded";
    } catch (const GameFileError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a GameFileError: " << e.what();
    }
    write_bytes(dsave, bytes);
    Player player = busy_player("Ann");
    try {
        load_settings(player);
        EXPECT_TRUE(settings_may_load) << "the settings loaded";
    } catch (const GameFileError&) {
        EXPECT_EQ(player, busy_player("Ann"));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a GameFileError: " << e.what();
    }
}

}  // namespace

TEST_F(DataFolder, DamagedFilesFromTheCorpusFailCleanly) {
#ifdef ROZEZAZO_TEST_FIXTURES
    const fs::path corpus = fs::path(ROZEZAZO_TEST_FIXTURES) / "damaged_saves";
#else
    const fs::path corpus = fs::path(__FILE__).parent_path() / "fixtures" / "damaged_saves";
#endif
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 50u) << corpus;
    data_dir();
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        expect_clean_failure(name, read_bytes(file), name.rfind("game-", 0) == 0, psave(), dsave());
    }
}

TEST_F(DataFolder, PathologicalFilesFailCleanly) {
    data_dir();
    const std::string valid_tablet = [] {
        Json t = Json::parse(R"({"day_list": [], "daily_weather": "hot", "rain": false, "sale": null,
                                 "event_list": [], "orders": []})");
        t["day_list"] = DAY_NAMES;
        return t.dump();
    }();
    auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    std::vector<std::pair<std::string, std::string>> cases = {
        {"10000 lists", nested(10000, "[", "]")},
        {"10000 mappings", nested(10000, "{\"a\":", "}").insert(10000 * 5, "1")},
        {"100000 lists, never closed", std::string(100000, '[')},
        {"deep name", R"({"player": {"name": )" + nested(10000, "[", "]") + R"(}, "tablet": )" + valid_tablet + "}"},
        {"deep orders",
         R"({"player": {}, "tablet": )" + valid_tablet.substr(0, valid_tablet.size() - 3) + "[" + nested(10000, "[", "]") + "]}}"},
        {"deep settings key", R"({"speech_rate": )" + nested(10000, "[", "]") + "}"},
        {"4 MiB of blanks before a mapping", std::string(4u << 20, ' ') + R"({"player": {}, "tablet": )" + valid_tablet + "}"},
    };
    std::mt19937 bytes_source(20240611);
    for (int i = 0; i < 40; ++i) {
        std::string junk(bytes_source() % 300, '\0');
        for (char& c : junk) c = static_cast<char>(bytes_source() & 0xff);
        cases.push_back({"junk " + std::to_string(i), junk});
    }
    for (const auto& [label, bytes] : cases) expect_clean_failure(label, bytes, false, psave(), dsave());
}
