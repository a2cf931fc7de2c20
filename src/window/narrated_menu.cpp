// The narrated-menu mechanism: every screen is a narration, a list of
// entries and a handler; Enter, Space or a double click activates an entry,
// Escape the first "Go back".
#include "app_frame.h"

#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "platform_a11y.h"

namespace {

wxString wx_text(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

std::string std_text(const wxString& s) { return s.utf8_string(); }

}  // namespace

Narration::Narration(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text_ += '\n';
        text_ += lines[i];
    }
}

void LemonadeFrame::set_menu(const std::vector<std::string>& items, Handler handler,
                             std::optional<Narration> narration_text, const std::string& sfx) {
    // The narration goes first because on GTK its accessibility step takes the focus away from the
    // list before the entries are replaced, so the new entries are not read before the
    // announcement.
    if (narration_text) narrate(*narration_text);
    wxArrayString labels;
    for (const auto& item : items) labels.Add(wx_text(item));
    menu_list->Set(labels);
    _handler = std::move(handler);
    // An empty menu leaves nothing selected, so on_menu_activate sees wxNOT_FOUND and does
    // nothing.
    if (!items.empty()) menu_list->SetSelection(0);
    sound->play_sfx(sfx, 0.5);
    // Deferred with CallAfter, so it runs after the presentation that narrate queued on the same
    // window.
    CallAfter([this] { menu_list->SetFocus(); });
}

void LemonadeFrame::narrate(const Narration& text) {
    const std::string& shown = text.text();
    narration->ChangeValue(wx_text(shown));
    a11y_narration_changed(narration, menu_list);
    if (player.speech_enabled && speaker->available()) {
        std::string spoken;
        spoken.reserve(shown.size() + 16);
        // Each line break becomes ". " so the voice pauses between lines: "Hi" and "Day 2" are
        // spoken as "Hi. Day 2".
        for (char c : shown) {
            if (c == '\n')
                spoken += ". ";
            else
                spoken += c;
        }
        // say returns only once the text has been spoken, so the status bar below is updated after
        // the speech ends.
        speaker->say(spoken, player.speech_rate, player.speech_volume, player.speech_voice);
    }
    update_status_bar();
}

void LemonadeFrame::speak_only(const std::string& text) {
    if (player.speech_enabled && speaker->available())
        speaker->say(text, player.speech_rate, player.speech_volume, player.speech_voice);
}

void LemonadeFrame::update_status_bar() {
    std::string text = player.name;
    // With a goal, the day and the goal are added around the cash; without one, only the name and
    // the cash are shown.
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

void LemonadeFrame::on_menu_key(wxKeyEvent& evt) {
    // Keys that a11y_menu_key does not claim are skipped on, so the list box keeps its own
    // arrow-key navigation.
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

void LemonadeFrame::on_menu_activate(wxEvent&) {
    const int idx = menu_list->GetSelection();
    // A missing selection or no installed handler makes the activation a no-op.
    if (idx == wxNOT_FOUND || !_handler) return;
    const std::string label = std_text(menu_list->GetString(static_cast<unsigned>(idx)));
    sound->play_sfx("confirm", 0.6);
    // The handler usually installs the next screen, which replaces _handler
    // while it runs; it is called through a copy of its own.
    Handler handler = _handler;
    handler(idx, label);
}

void LemonadeFrame::_trigger_go_back() {
    const unsigned count = menu_list->GetCount();
    for (unsigned i = 0; i < count; ++i) {
        const wxString shown = menu_list->GetString(i);
        // The first entry whose label begins with "go back", in any case, is the one taken; a menu
        // without one ignores Escape.
        if (shown.Lower().StartsWith("go back")) {
            const std::string label = std_text(shown);
            // Selected before the handler runs, so the list shows the entry being acted on.
            menu_list->SetSelection(static_cast<int>(i));
            if (!_handler) return;
            Handler handler = _handler;
            handler(static_cast<int>(i), label);
            return;
        }
    }
}
