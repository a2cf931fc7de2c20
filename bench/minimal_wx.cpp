// The smallest wx program with a window like the game's: a 720 by 520 frame
// with a panel, shown at once.  The start-up benchmark times it beside the
// game, so the figure shows what the game adds to the toolkit's own start.
#include <wx/wx.h>

namespace {

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal wx window", wxDefaultPosition, wxSize(720, 520));
        new wxPanel(frame);
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(MinimalApp);
