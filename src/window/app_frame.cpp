// The window itself: start-up, the controls and closing.
#include "app_frame.h"

#include <system_error>

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "platform_a11y.h"
#include "platform_paths.h"

namespace {

wxString wx_text(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

bool names_a_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// A status bar whose new text is painted with the rest of the window, at the
// next frame.  wx's own paints a changed text at once (Refresh, then Update),
// and on GTK 3 Update paints every changed part of the whole window: a screen
// change was painted half done, new narration over the old menu, in the
// middle of set_menu, then again a frame later.  Measured with bench/latency
// (medians, Xvfb): the detailed day report's key press took 6.1 ms before the
// handler returned, 2.2 ms with this bar; the game-over screen 5.4 and 2.1 ms.
class StatusBarPaintedWithWindow final : public wxStatusBar {
public:
    using wxStatusBar::wxStatusBar;

protected:
    void DoUpdateStatusText(int number) override {
        wxRect field;
        if (GetFieldRect(number, field)) RefreshRect(field);
    }
};

}  // namespace

LemonadeFrame::LemonadeFrame(FrameServices services)
    : wxFrame(nullptr, wxID_ANY, wx_text(GAME_NAME), wxDefaultPosition, wxSize(720, 520)),
      APP_DIR(program_dir()),
      dialogs_(std::move(services.dialogs)),
      browser_(std::move(services.browser)) {
    // A settings file that cannot be read leaves the defaults in place.
    _take_saved_settings(player);
    verbose_sales = true;
    sound = services.make_sound(APP_DIR / "sfx.zip");
    sound->set_music_volume(player.music_volume);
    speaker = services.make_speaker();
    _handler = nullptr;
    _build_ui();
    Bind(wxEVT_CLOSE_WINDOW, &LemonadeFrame::on_close, this);
    sound->play_random_music();
    show_welcome();
}

LemonadeFrame::~LemonadeFrame() = default;

void LemonadeFrame::_take_saved_settings(Player& fresh) const {
    // Read into a copy and taken only when the whole file was.
    try {
        Player loaded = fresh;
        load_settings(loaded);
        fresh = std::move(loaded);
    } catch (...) {
        fresh.music_volume = player.music_volume;
        fresh.speech_enabled = player.speech_enabled;
        fresh.speech_rate = player.speech_rate;
        fresh.speech_volume = player.speech_volume;
        fresh.speech_voice = player.speech_voice;
    }
}

void LemonadeFrame::_build_ui() {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* narration_label = new wxStaticText(panel, wxID_ANY, "Story && status");
    sizer->Add(narration_label, 0, wxLEFT | wxTOP, 8);

    narration = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 180),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    narration->SetName("Story and status");
    sizer->Add(narration, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    auto* list_label = new wxStaticText(panel, wxID_ANY, "What do you want to do?");
    sizer->Add(list_label, 0, wxLEFT | wxTOP, 8);

    menu_list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    menu_list->SetName("Menu");
    sizer->Add(menu_list, 1, wxEXPAND | wxALL, 8);

    menu_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& evt) { on_menu_activate(evt); });
    menu_list->Bind(wxEVT_KEY_DOWN, &LemonadeFrame::on_menu_key, this);
    panel->SetSizer(sizer);

    // As CreateStatusBar(1) makes it, of the class above.
    status_bar = new StatusBarPaintedWithWindow(this, 0, wxSTB_DEFAULT_STYLE, wxStatusLineNameStr);
    status_bar->SetFieldsCount(1);
    SetStatusBar(status_bar);

    a11y_setup_controls(narration, narration_label, menu_list, list_label);
    a11y_setup_status_bar(status_bar);

    _set_icon();
}

void LemonadeFrame::_set_icon() {
    const std::filesystem::path icon_path = APP_DIR / "data" / "vantrill.png";
    if (!names_a_file(icon_path)) return;
    wxLogNull quiet;  // a damaged image keeps the default icon, without a message
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    if (!image.LoadFile(wx_text(icon_path.string()), wxBITMAP_TYPE_PNG) || !image.IsOk()) return;
    wxBitmap bitmap(image);
    if (!bitmap.IsOk()) return;
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    if (icon.IsOk()) SetIcon(icon);
}

void LemonadeFrame::on_close(wxCloseEvent& evt) {
    // A settings file that cannot be written does not keep the window open.
    try {
        save_settings(player);
    } catch (...) {
    }
    sound->stop_music();
    speaker->stop();
    evt.Skip();
}
