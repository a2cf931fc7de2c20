// The window itself: start-up, the controls, the narrated-menu mechanism and
// closing.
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

// Converts with the byte length given, so the whole UTF-8 string is taken as it stands; std_text
// below converts back to UTF-8.
wxString wx_text(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

std::string std_text(const wxString& s) { return s.utf8_string(); }

// The error_code overload makes a missing or unreadable path answer false instead of throwing, so
// a lacking icon only skips the icon.
bool names_a_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// Puts a newline between lines but none after the last: {"Day 1", "Cash"} becomes "Day 1\nCash",
// and an empty vector leaves empty text.
Narration::Narration(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text_ += '\n';
        text_ += lines[i];
    }
}

// Order matters: the settings are loaded before the music volume is applied from them, and
// show_welcome runs last because it needs the controls, the sound and the speaker in place.
LemonadeFrame::LemonadeFrame(FrameServices services)
    : wxFrame(nullptr, wxID_ANY, wx_text(GAME_NAME), wxDefaultPosition, wxSize(720, 520)),
      APP_DIR(program_dir()),
      dialogs_(std::move(services.dialogs)),
      browser_(std::move(services.browser)) {
    // A settings file that cannot be read leaves the player as it is: the
    // settings are read into a copy and taken only when the whole file was.
    try {
        Player loaded = player;
        load_settings(loaded);
        player = std::move(loaded);
    } catch (...) {
    }
    // Detailed sales narration starts on whatever the settings file held.
    verbose_sales = true;
    sound = services.make_sound(APP_DIR / "sfx.zip");
    sound->set_music_volume(player.music_volume);
    speaker = services.make_speaker();
    // With no handler, an activation before the first menu is ignored by on_menu_activate.
    _handler = nullptr;
    _build_ui();
    Bind(wxEVT_CLOSE_WINDOW, &LemonadeFrame::on_close, this);
    sound->play_random_music();
    show_welcome();
}

LemonadeFrame::~LemonadeFrame() = default;

void LemonadeFrame::_build_ui() {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* narration_label = new wxStaticText(panel, wxID_ANY, "Story && status");
    sizer->Add(narration_label, 0, wxLEFT | wxTOP, 8);

    // The narration keeps a fixed height of 180 with proportion 0, while the list below takes
    // proportion 1 and so gets all the height left.
    narration = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 180),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    narration->SetName("Story and status");
    sizer->Add(narration, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    auto* list_label = new wxStaticText(panel, wxID_ANY, "What do you want to do?");
    sizer->Add(list_label, 0, wxLEFT | wxTOP, 8);

    menu_list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    menu_list->SetName("Menu");
    sizer->Add(menu_list, 1, wxEXPAND | wxALL, 8);

    // Enter on a row arrives as this double-click event, so one handler serves both mouse and
    // keyboard.
    menu_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& evt) { on_menu_activate(evt); });
    menu_list->Bind(wxEVT_KEY_DOWN, &LemonadeFrame::on_menu_key, this);
    panel->SetSizer(sizer);

    status_bar = CreateStatusBar(1);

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

// Music and speech are stopped before Skip lets the default close handling destroy the window.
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

// Narration comes first because narrate moves the focus to the narration box; the CallAfter at the
// end queues the focus back to the list, so it runs once pending events are processed.
void LemonadeFrame::set_menu(const std::vector<std::string>& items, Handler handler,
                             std::optional<Narration> narration_text, const std::string& sfx) {
    if (narration_text) narrate(*narration_text);
    wxArrayString labels;
    for (const auto& item : items) labels.Add(wx_text(item));
    menu_list->Set(labels);
    _handler = std::move(handler);
    // An empty item list leaves no selection, so an activation then does nothing.
    if (!items.empty()) menu_list->SetSelection(0);
    sound->play_sfx(sfx, 0.5);
    CallAfter([this] { menu_list->SetFocus(); });
}

void LemonadeFrame::narrate(const Narration& text) {
    const std::string& shown = text.text();
    // ChangeValue replaces the text without sending a text-change event; the whole text is then
    // selected from position 0.
    narration->ChangeValue(wx_text(shown));
    narration->SetFocus();
    narration->SetInsertionPoint(0);
    narration->SetSelection(0, narration->GetLastPosition());
    if (player.speech_enabled && speaker->available()) {
        std::string spoken;
        spoken.reserve(shown.size() + 16);
        // Each newline becomes ". " so that lines are spoken as separate sentences: "Day 1\nCash"
        // is said as "Day 1. Cash". The 16 reserved bytes cover only a few newlines; more just
        // grow the string.
        for (char c : shown) {
            if (c == '\n')
                spoken += ". ";
            else
                spoken += c;
        }
        speaker->say(spoken, player.speech_rate, player.speech_volume, player.speech_voice);
    }
    update_status_bar();
}

void LemonadeFrame::speak_only(const std::string& text) {
    if (player.speech_enabled && speaker->available())
        speaker->say(text, player.speech_rate, player.speech_volume, player.speech_voice);
}

// Without a goal the bar shows only the name and cash; with one it adds the day and the goal's
// amount and days, joined by "  |  ".
void LemonadeFrame::update_status_bar() {
    std::string text = player.name;
    if (player.goal) {
        text += "  |  Day " + std::to_string(player.day);
        text += "  |  Cash: " + format_cash(player.cash);
        text += "  |  Goal: " + format_cash(player.goal->amount) + " in " + std::to_string(player.goal->days) + " days";
    } else {
        text += "  |  Cash: " + format_cash(player.cash);
    }
    const wxString shown = wx_text(text);
    status_bar->SetStatusText(shown, 0);
    a11y_status_text_changed(status_bar, shown);
}

// Keys that a11y_menu_key passes on are skipped, so the list keeps its own arrow-key movement.
void LemonadeFrame::on_menu_key(wxKeyEvent& evt) {
    switch (a11y_menu_key(evt.GetKeyCode())) {
    case MenuKey::activate:
        on_menu_activate(evt);
        return;
    case MenuKey::go_back:
        _trigger_go_back();
        return;
    case MenuKey::pass_on:
        evt.Skip();
        return;
    }
}

// Nothing happens with no row selected or no handler installed; otherwise the confirm sound plays
// before the handler runs.
void LemonadeFrame::on_menu_activate(wxEvent&) {
    const int idx = menu_list->GetSelection();
    if (idx == wxNOT_FOUND || !_handler) return;
    const std::string label = std_text(menu_list->GetString(static_cast<unsigned>(idx)));
    sound->play_sfx("confirm", 0.6);
    // The handler usually installs the next screen, which replaces _handler
    // while it runs; it is called through a copy of its own.
    Handler handler = _handler;
    handler(idx, label);
}

// Looks for the first row whose lowercased label starts with "go back", selects it and runs the
// handler through a copy as an activation does, but with no confirm sound; with no such row,
// nothing happens.
void LemonadeFrame::_trigger_go_back() {
    const unsigned count = menu_list->GetCount();
    for (unsigned i = 0; i < count; ++i) {
        const wxString shown = menu_list->GetString(i);
        if (shown.Lower().StartsWith("go back")) {
            const std::string label = std_text(shown);
            menu_list->SetSelection(static_cast<int>(i));
            if (!_handler) return;
            Handler handler = _handler;
            handler(static_cast<int>(i), label);
            return;
        }
    }
}
