// Program entry: the toolkit, the one window, the event loop.
#include <wx/app.h>
#include <wx/log.h>

#include "app_frame.h"

namespace {

class RozezazoApp : public wxApp {
public:
    RozezazoApp() {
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
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(RozezazoApp);
