#include "platform_a11y.h"

#include <wx/defs.h>
#include <wx/statusbr.h>
#include <wx/string.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <atk/atk.h>
#include <gtk/gtk.h>
#endif

MenuKey a11y_menu_key(int key_code) {
    switch (key_code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_SPACE:
        return MenuKey::activate;
    case WXK_ESCAPE:
        return MenuKey::go_back;
    default:
        return MenuKey::pass_on;
    }
}

#ifdef __WXGTK__

namespace {

// The GTK widget that holds the keyboard focus and the content of a wx
// control: the text view inside a multi-line text control's scrolled window,
// the tree view inside a list box's, the label of a static text.
AtkObject* accessible_of(wxWindow* window) {
    if (window == nullptr) {
        return nullptr;
    }
    GtkWidget* widget = window->GetConnectWidget();
    if (widget == nullptr) {
        widget = static_cast<GtkWidget*>(window->GetHandle());
    }
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

void set_name(AtkObject* object, const wxString& name) {
    const wxScopedCharBuffer utf8 = name.utf8_str();
    atk_object_set_name(object, utf8.data());
}

void label_by(AtkObject* target, wxWindow* label_window) {
    AtkObject* label = accessible_of(label_window);
    if (target == nullptr || label == nullptr) {
        return;
    }
    // Both directions: screen readers look from either side.
    atk_object_add_relationship(target, ATK_RELATION_LABELLED_BY, label);
    atk_object_add_relationship(label, ATK_RELATION_LABEL_FOR, target);
}

void name_control(wxWindow* control, const char* name, wxWindow* label) {
    AtkObject* object = accessible_of(control);
    if (object == nullptr) {
        return;
    }
    set_name(object, wxString::FromUTF8(name));
    label_by(object, label);
}

// The status bar is a hand-drawn wx window; its outer widget is the one
// AT-SPI lists among the frame's children.
AtkObject* status_bar_accessible(wxStatusBar* status_bar) {
    if (status_bar == nullptr || status_bar->GetHandle() == nullptr) {
        return nullptr;
    }
    return gtk_widget_get_accessible(static_cast<GtkWidget*>(status_bar->GetHandle()));
}

}  // namespace

void a11y_setup_controls(wxWindow* narration, wxWindow* narration_label,
                         wxWindow* list, wxWindow* list_label) {
    name_control(narration, "Story and status", narration_label);
    name_control(list, "Menu", list_label);
}

void a11y_setup_status_bar(wxStatusBar* status_bar) {
    AtkObject* object = status_bar_accessible(status_bar);
    if (object == nullptr) {
        return;
    }
    atk_object_set_role(object, ATK_ROLE_STATUSBAR);
    set_name(object, status_bar->GetStatusText());
}

void a11y_status_text_changed(wxStatusBar* status_bar, const wxString& text) {
    AtkObject* object = status_bar_accessible(status_bar);
    if (object != nullptr) {
        set_name(object, text);
    }
}

#else

void a11y_setup_controls(wxWindow*, wxWindow*, wxWindow*, wxWindow*) {}
void a11y_setup_status_bar(wxStatusBar*) {}
void a11y_status_text_changed(wxStatusBar*, const wxString&) {}

#endif
