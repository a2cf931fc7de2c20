// Program entry: the toolkit, the one window over the real outside world
// (wx dialogs, the sound and the speech of the audio module, the default
// browser), the event loop.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/log.h>

#include "app_frame.h"
#include "audio_module.h"
#include "deferred_audio.h"
#include "frame_services.h"
#include "platform_paths.h"

namespace {

// Loads the audio module from the program's folder, once, on a thread of its
// own.  The window is shown first: the dozens of libraries beneath the module
// would otherwise hold the dynamic loader while the toolkit needs it.  The
// module stays loaded until the process ends.
class AudioLoader {
public:
    AudioLoader() = default;
    AudioLoader(const AudioLoader&) = delete;
    AudioLoader& operator=(const AudioLoader&) = delete;
    ~AudioLoader() {
        if (thread_.joinable()) thread_.join();
    }

    void start() {
        std::call_once(started_, [this] { thread_ = std::thread([this] { loaded_.set_value(load()); }); });
    }
    // Waits until the loading, started by whoever comes first, has ended;
    // nullptr when the module is missing or unusable (the game is then silent).
    const AudioModule* wait() const { return module_.get(); }

private:
    static const AudioModule* load() noexcept {
        try {
            const std::string path = (program_dir() / AUDIO_MODULE_FILE).string();
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) return nullptr;
            auto entry = reinterpret_cast<AudioModuleEntry>(::dlsym(handle, AUDIO_MODULE_ENTRY));
            return entry != nullptr ? entry() : nullptr;
        } catch (...) {
            return nullptr;
        }
    }

    std::promise<const AudioModule*> loaded_;
    std::shared_future<const AudioModule*> module_{loaded_.get_future().share()};
    std::once_flag started_;
    std::thread thread_;
};

FrameServices real_services(AudioLoader& audio) {
    FrameServices services;
    // Both wait on their own threads for the module; a call that cannot wait
    // (the start menu spoken before the window shows) starts the loading.
    auto hurry = [&audio] { audio.start(); };
    services.make_sound = [&audio, hurry](const std::filesystem::path& sfx_zip) -> std::unique_ptr<SoundService> {
        return std::make_unique<DeferredSound>(
            [&audio, zip = sfx_zip.string()]() -> std::unique_ptr<ModuleSound> {
                const AudioModule* module = audio.wait();
                return module != nullptr ? module->make_sound(zip) : nullptr;
            },
            hurry);
    };
    services.make_speaker = [&audio, hurry]() -> std::unique_ptr<SpeechService> {
        return std::make_unique<DeferredSpeech>(
            [&audio](const DeferredSpeech::OnWindow& on_window) -> std::unique_ptr<SpeechService> {
                const AudioModule* module = audio.wait();
                if (module == nullptr) return std::make_unique<MissingModuleSpeech>();
                // espeak-ng's set-up switches the process's locale, which the
                // window's thread reads at any time (Xlib does, for every
                // window it shows): it runs there, between two events.
                bool ready = false;
                if (!on_window([&ready, module] { ready = module->set_up_speech(); }) || !ready) return nullptr;
                return module->make_speaker();
            },
            hurry, [](std::function<void()> call) { wxTheApp->CallAfter(std::move(call)); });
    };
    services.dialogs = make_wx_dialogs();
    services.browser = make_default_browser();
    return services;
}

class RozezazoApp : public wxApp {
public:
    // Fontconfig reads its configuration and font caches once per process,
    // which the first label of the window would otherwise wait for; it is
    // read here, beside the toolkit's own start.
    RozezazoApp() : fonts_([] { FcInit(); }) {
        // wx has read the command line (see main): from here on it reports
        // as it always did, a display that cannot be opened included.
        wxLog::EnableLogging(true);
#ifdef __WXGTK__
        // The game prints nothing of its own; GTK's own diagnostics stay quiet too.
        GTKSuppressDiagnostics();
#endif
    }

    // The game takes no command-line arguments, so the base class's parsing
    // is not called.
    bool OnInit() override {
        wxLog::EnableLogging(false);
        auto* frame = new LemonadeFrame();
        frame->Show();
        // Sound and speech come up once the window is on the screen; the
        // sounds the window asked for meanwhile wait for them, in order.
        CallAfter([this] { audio.start(); });
        return true;
    }

    AudioLoader audio;

private:
    std::jthread fonts_;
};

}  // namespace

LemonadeFrame::LemonadeFrame() : LemonadeFrame(real_services(static_cast<RozezazoApp*>(wxTheApp)->audio)) {}

#ifdef __WXMSW__
wxIMPLEMENT_APP(RozezazoApp);
#else
wxIMPLEMENT_APP_NO_MAIN(RozezazoApp);

// wx's own main, with one difference.  Before anything else wx turns the
// command line into text and prints a warning for every argument that is not
// text in the system's encoding; the program's own path is such an argument
// when a folder on it is named in Latin-1.  The game takes no arguments and
// wx ignores that one all the same, so only the warning is held back: logging
// is off while wx reads the command line and on again once the application
// object is made.
int main(int argc, char** argv) {
    wxDISABLE_DEBUG_SUPPORT();
    wxLog::EnableLogging(false);
    return wxEntry(argc, argv);
}
#endif
