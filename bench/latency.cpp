// Times a key press on the game's heaviest screens, in the real window shown
// on a display (Xvfb): the activation of a menu entry, as Enter delivers it,
// and everything the window's thread does because of it.  Speech is off; the
// questions a screen asks on the way are answered at once by stand-ins, and
// sound is silent.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/latency [runs, default 200] [screen]
//
// A screen is named as in the table ("detailed day report", "inventory",
// "shop menu", "game over", and "largest loadable sale", which runs only
// when named); given one, only that one is run.
//
// Per screen, the median and the worst run, in milliseconds:
//   handler   from the activation until the narration box holds the new text,
//             the list is refilled and the focus move set_menu queued has run:
//             wall time, and the thread's processor time (the difference is
//             time the thread was not running: X round trips, a busy machine);
//   later     the longest single turn of the main loop afterwards (painting,
//             the text view laying out the rest of a long narration), which a
//             next key press may wait behind; processor time;
//   all work  the handler and every later turn until the window is quiet
//             again, processor time, waiting left out;
//   shown     wall time until the narration box and the list have both been
//             painted anew, which includes waiting for the next frame.
// Under a profiler (valgrind --tool=callgrind) set LATENCY_TIME_SCALE=50 so
// that the loop is given time to finish; the activation is
// LemonadeFrame::on_menu_activate, the loop after it run_loop_after_activation.

#include <gtk/gtk.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "app_frame.h"
#include "frame_services.h"
#include "game_state.h"
#include "platform_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "latency: %s\n", why.c_str());
    std::exit(1);
}

// --- Stand-ins for the window's outside world -------------------------------

class SilentSound final : public SoundService {
public:
    void play_sfx(const std::string&, double) override {}
    void play_random_music() override {}
    void stop_music() override {}
    void set_music_volume(double) override {}
};

// Available, so only the player's setting keeps it quiet; it counts what it was asked.
class CountingSpeech final : public SpeechService {
public:
    explicit CountingSpeech(int& said) : said_(said) {}
    bool available() const override { return true; }
    std::vector<std::string> voice_names() const override { return {"English"}; }
    void say(const std::string&, int, double, int) override { ++said_; }
    void stop() override {}

private:
    int& said_;
};

// Answers from a script, as a player typing at once would; a question
// nobody scripted stops the benchmark.
class AnsweringDialogs final : public DialogService {
public:
    std::deque<std::string> texts;
    std::deque<bool> yes_no;

    bool ask_yes_no(wxWindow*, const std::string& question, const std::string&) override {
        if (yes_no.empty()) fail("unscripted question: " + question);
        const bool answer = yes_no.front();
        yes_no.pop_front();
        return answer;
    }
    std::optional<std::string> ask_text(wxWindow*, const std::string& prompt, const std::string&,
                                        const std::string&) override {
        if (texts.empty()) fail("unscripted question: " + prompt);
        std::string answer = texts.front();
        texts.pop_front();
        return answer;
    }
    std::optional<int> choose_one(wxWindow*, const std::string& message, const std::string&,
                                  const std::vector<std::string>&) override {
        fail("unscripted choice: " + message);
    }
    void notify(wxWindow*, const std::string&, const std::string&) override {}
};

class NoBrowser final : public BrowserService {
public:
    void open_url(const std::string&) override {}
};

// --- Measuring -------------------------------------------------------------

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// When the narration box and the list first painted since the last reset.
struct Painted {
    std::optional<Clock::time_point> narration, list;
};
Painted painted;

gboolean note_draw(GtkWidget*, cairo_t*, gpointer when) {
    auto& slot = *static_cast<std::optional<Clock::time_point>*>(when);
    if (!slot) slot = Clock::now();
    return FALSE;
}

// The GTK widget that paints a wx control's content.
GtkWidget* content_widget(wxWindow* window) {
    GtkWidget* widget = window->GetConnectWidget();
    return widget != nullptr ? widget : static_cast<GtkWidget*>(window->GetHandle());
}

struct LoopWork {
    double busy_ms = 0.0;     // processor time of all turns
    double longest_ms = 0.0;  // of the longest single turn
};

// Runs the main loop as the program does, for this long.  The turns are those
// of g_main_context_iteration, timed apart from the wait for something to do:
// on a virtual machine a thread asleep in poll() is now and then charged
// milliseconds of system time.
LoopWork run_loop_for(int ms) {
    GMainContext* context = g_main_context_default();
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    static std::vector<GPollFD> fds(32);
    LoopWork work;
    if (!g_main_context_acquire(context)) fail("the main loop is owned elsewhere");
    for (;;) {
        const auto now = Clock::now();
        if (now >= until) break;
        const double prepared = thread_cpu_ms();
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint timeout = -1;
        gint count = 0;
        while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                             static_cast<gint>(fds.size()))) > static_cast<gint>(fds.size()))
            fds.resize(static_cast<std::size_t>(count));
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        if (timeout < 0 || timeout > left) timeout = static_cast<gint>(left);
        const double preparing = thread_cpu_ms() - prepared;

        g_main_context_get_poll_func(context)(fds.data(), static_cast<guint>(count), timeout);

        const double start = thread_cpu_ms();
        if (g_main_context_check(context, priority, fds.data(), count)) g_main_context_dispatch(context);
        wxTheApp->ProcessPendingEvents();
        const double turn = preparing + (thread_cpu_ms() - start);
        work.busy_ms += turn;
        work.longest_ms = std::max(work.longest_ms, turn);
    }
    g_main_context_release(context);
    return work;
}

// After a screen is set up, and after an activation: long enough for every
// paint and idle job it caused (a frame is 16.7 ms).
int SETTLE_MS = 40;
int WINDOW_MS = 60;

// The loop after an activation, apart for a profiler.
[[gnu::noinline]] LoopWork run_loop_after_activation() {
    const LoopWork work = run_loop_for(WINDOW_MS);
    asm volatile("" ::: "memory");  // not a tail call, so it shows on the stack
    return work;
}

struct Stats {
    double median, worst;
};

Stats summarise(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.back()};
}

// --- The screens -----------------------------------------------------------

struct Screen {
    const char* name;
    // Puts the player and tablet in place and shows the screen before; not timed.
    std::function<void()> set_up;
    // The entry whose activation is timed.
    const char* entry;
    // Whether the window now shows what the activation leads to.
    std::function<bool()> arrived;
    // Run only when named on the command line (a run takes seconds).
    bool only_when_named = false;
};

std::string shown_text(const LemonadeFrame& frame) { return frame.narration->GetValue().utf8_string(); }

std::vector<std::string> shown_items(const LemonadeFrame& frame) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < frame.menu_list->GetCount(); ++i)
        out.push_back(frame.menu_list->GetString(i).utf8_string());
    return out;
}

bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// A player well into a game: plenty of stock, many posters out, speech off.
void stock_player(Player& p) {
    p = Player();
    p.speech_enabled = false;
    p.lemons = 400;
    p.sugar = 150;
    p.cups = 600;
    p.boards = 6;
    p.posters = 20;
    p.cash = 64.25;
    p.day = 7;
    p.profits = {0.0, 41.5};
    p.glasses_sold = {0, 83};
    p.goal = Goal{100.0, 15};
    p.cart = {{"lemons", 36, 8.10}, {"cups", 100, 3.50}, {"sugar", 10, 9.98}};
}

std::vector<Screen> make_screens(LemonadeFrame& frame, AnsweringDialogs& dialogs) {
    std::vector<Screen> screens;
    // A sale is over: every question answered, the day's result shown.
    auto sold = [&] {
        return shown_items(frame) == std::vector<std::string>{"Continue"} &&
               starts_with(shown_text(frame), "Ok Vantrill, it's time to sell some lemonade!\n") &&
               dialogs.texts.empty() && dialogs.yes_no.empty();
    };

    // The largest selling day: hot, the day's event at the stand and twenty
    // posters out, a price some customers scoff at, and every customer's
    // turn told (detailed narration on).  The recipe and price questions are
    // answered, then the day is sold and reported.
    screens.push_back({"detailed day report",
                       [&] {
                           stock_player(frame.player);
                           frame.verbose_sales = true;
                           frame.tablet = Tablet(DAY_NAMES, "hot", false, SALE_OPTIONS[0], {EVENTS[0]}, {});
                           frame.start_sell_lemonade();
                           dialogs.texts = {"5", "3", "1.25"};
                           dialogs.yes_no = {true};
                       },
                       "The park",
                       sold});

    // The largest sale a saved game can hold: posters, lemons, sugar and
    // cups all at the bound, hot, the day's event at the stand, detailed
    // narration on, one lemon and one cup of sugar at 25 cents.
    screens.push_back({"largest loadable sale",
                       [&] {
                           stock_player(frame.player);
                           Player& p = frame.player;
                           p.posters = p.lemons = p.sugar = p.cups = MAX_SAVED_COUNT;
                           frame.verbose_sales = true;
                           frame.tablet = Tablet(DAY_NAMES, "hot", false, SALE_OPTIONS[0], {EVENTS[0]}, {});
                           frame.start_sell_lemonade();
                           dialogs.texts = {"1", "1", "0.25"};
                           dialogs.yes_no = {true};
                       },
                       "The park",
                       sold,
                       true});

    screens.push_back({"inventory",
                       [&] {
                           stock_player(frame.player);
                           frame.tablet = Tablet(DAY_NAMES, "sunny", false, SALE_OPTIONS[0], {EVENTS[1]}, {});
                           frame.show_prime_menu();
                       },
                       "Check your inventory",
                       [&] {
                           const auto items = shown_items(frame);
                           return items.size() == 5 && items.front() == "Lemons: 400" &&
                                  shown_text(frame) == "You have the following items in your inventory:";
                       }});

    // The shop with a coupon and a cart of three lines.
    screens.push_back({"shop menu",
                       [&] {
                           stock_player(frame.player);
                           frame.tablet = Tablet(DAY_NAMES, "sunny", false, SALE_OPTIONS[2], {EVENTS[1]}, {});
                           frame.show_tablet_menu();
                       },
                       "Shopping",
                       [&] {
                           return shown_items(frame).front() == "Lemons" &&
                                  starts_with(shown_text(frame), "You have $64.25 cash on hand.\n");
                       }});

    // The last day ends with the goal met: the roll-over, a delivery, the
    // result, and the saved game (written beforehand) removed.
    screens.push_back({"game over",
                       [&] {
                           stock_player(frame.player);
                           Player& p = frame.player;
                           p.cash = 150.0;
                           p.profits = {20.0, 90.0};
                           p.glasses_sold = {1, 180};
                           frame.tablet = Tablet(DAY_NAMES, "sunny", false, SALE_OPTIONS[0], {EVENTS[1]},
                                                 {{8, "lemons", 12, 2.75}});
                           save_game(frame.player, frame.tablet);
                           frame.show_prime_menu();
                       },
                       "End the day",
                       [&] {
                           return shown_items(frame) == std::vector<std::string>{"Continue"} &&
                                  starts_with(shown_text(frame), "Congratulations to you, Vantrill!\n") &&
                                  !has_saved_game();
                       }});
    return screens;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    if (runs < 2) fail("give at least 2 runs");
    // One screen alone, for a profiler.
    const std::string only = argc > 2 ? argv[2] : "";

    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) fail("no X display (run it under xvfb-run -a)");
    wxLog::EnableLogging(false);

    std::string pattern = (std::filesystem::temp_directory_path() / "rozezazo latency XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a program folder");
    const std::filesystem::path program_folder = pattern;
    set_program_dir_override(program_folder);

    int said = 0;
    AnsweringDialogs* dialogs = nullptr;
    FrameServices services;
    services.make_sound = [](const std::filesystem::path&) { return std::make_unique<SilentSound>(); };
    services.make_speaker = [&said] { return std::make_unique<CountingSpeech>(said); };
    auto owned_dialogs = std::make_unique<AnsweringDialogs>();
    dialogs = owned_dialogs.get();
    services.dialogs = std::move(owned_dialogs);
    services.browser = std::make_unique<NoBrowser>();

    auto* frame = new LemonadeFrame(std::move(services));
    const std::vector<Screen> screens = make_screens(*frame, *dialogs);
    if (!only.empty() && std::none_of(screens.begin(), screens.end(), [&](const Screen& s) { return only == s.name; }))
        fail("no screen called \"" + only + "\"");
    frame->Show();
    g_signal_connect_after(content_widget(frame->narration), "draw", G_CALLBACK(note_draw), &painted.narration);
    g_signal_connect_after(content_widget(frame->menu_list), "draw", G_CALLBACK(note_draw), &painted.list);
    if (const char* scale = std::getenv("LATENCY_TIME_SCALE"); scale != nullptr && std::atoi(scale) > 1) {
        SETTLE_MS *= std::atoi(scale);
        WINDOW_MS *= std::atoi(scale);
    }
    for (int i = 0; i < 100 && !(painted.narration && painted.list); ++i) run_loop_for(50);
    if (!painted.narration || !painted.list) fail("the window was never drawn");
    run_loop_for(500);

    // The floor of "all work": the quiet loop over the same time.
    std::vector<double> quiet;
    for (int i = 0; i < 10; ++i) quiet.push_back(run_loop_for(WINDOW_MS).busy_ms);

    std::printf("%d runs per screen; milliseconds; speech off, questions answered at once.\n"
                "The quiet main loop takes %.3f ms of processor time in %d ms.\n\n",
                runs, summarise(quiet).median, WINDOW_MS);
    std::printf("%-20s %17s  %17s  %17s  %17s  %17s  %6s\n", "", "handler, wall", "handler, CPU", "later, CPU",
                "all work, CPU", "shown, wall", "lines");
    std::printf("%-20s", "screen");
    for (int i = 0; i < 5; ++i) std::printf(" %8s %8s ", "median", "worst");
    std::printf(" %6s\n", "median");

    bool handlers_under = true;
    said = 0;  // the start menu was narrated with the default settings
    for (const Screen& screen : screens) {
        if (only.empty() ? screen.only_when_named : only != screen.name) continue;
        std::vector<double> handler_ms, handler_cpu_ms, later_ms, work_ms, shown_ms, lines;
        for (int run = 0; run < runs; ++run) {
            screen.set_up();
            run_loop_for(SETTLE_MS);
            const int idx = frame->menu_list->FindString(wxString::FromUTF8(screen.entry), true);
            if (idx == wxNOT_FOUND) fail(std::string("no entry \"") + screen.entry + "\" before " + screen.name);
            frame->menu_list->SetSelection(idx);
            painted = {};

            const double cpu_start = thread_cpu_ms();
            const auto start = Clock::now();
            // Enter on a list row reaches the window as this event (GTK row activation).
            wxCommandEvent activation(wxEVT_LISTBOX_DCLICK, frame->menu_list->GetId());
            activation.SetEventObject(frame->menu_list);
            frame->menu_list->GetEventHandler()->ProcessEvent(activation);
            wxTheApp->ProcessPendingEvents();  // the focus move set_menu queued
            handler_ms.push_back(ms_since(start));
            handler_cpu_ms.push_back(thread_cpu_ms() - cpu_start);
            if (!screen.arrived()) fail(std::string(screen.name) + ": the activation did not show the screen");
            if (wxWindow::FindFocus() != frame->menu_list)
                fail(std::string(screen.name) + ": the focus is not on the list");
            const std::string text = shown_text(*frame);
            lines.push_back(static_cast<double>(std::count(text.begin(), text.end(), '\n') + 1));
            // Shown is the first paint once the handler is done; one in the
            // middle of it may show half a screen change.
            const Painted during = painted;
            painted = {};

            const LoopWork later = run_loop_after_activation();
            later_ms.push_back(later.longest_ms);
            work_ms.push_back(handler_cpu_ms.back() + later.busy_ms);
            const auto narration_at = painted.narration ? painted.narration : during.narration;
            const auto list_at = painted.list ? painted.list : during.list;
            if (!narration_at || !list_at) fail(std::string(screen.name) + ": the window was not drawn");
            shown_ms.push_back(std::chrono::duration<double, std::milli>(std::max(*narration_at, *list_at) - start).count());
        }
        std::printf("%-20s", screen.name);
        for (const auto* figures : {&handler_ms, &handler_cpu_ms, &later_ms, &work_ms, &shown_ms}) {
            const Stats s = summarise(*figures);
            std::printf(" %8.3f %8.3f ", s.median, s.worst);
        }
        std::printf(" %6.0f\n", summarise(lines).median);
        if (summarise(handler_cpu_ms).median >= 5.0) handlers_under = false;
    }
    if (said != 0) fail("speech was asked to speak with speech off");
    std::printf(handlers_under ? "\nEvery handler's median is under 5 ms.\n" : "\nA handler's median is 5 ms or more.\n");

    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    wxEntryCleanup();
    set_program_dir_override(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(program_folder, ec);
    return 0;
}
