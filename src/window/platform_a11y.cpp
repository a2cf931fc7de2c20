#include "platform_a11y.h"

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <atk/atk.h>
#include <gtk/gtk.h>

#include <deque>
#include <map>
#include <vector>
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

// ---------------------------------------------------------------------------
// Announcing a new narration
//
// What Orca 43 does, measured by driving the real game with key presses under
// openbox and reading Orca's debug log:
//
//  - Focus moved to the narration box and, 8 to 26 ms later, back to the
//    list: Orca skips the box's focus event as superseded by the list's, so
//    the narration is not read.  When it gets to the box's event before the
//    list has taken the focus back, it reads the box, and the list cuts it off.
//  - Text put into a box without the focus: not read (not Orca's current
//    object).
//  - The list's accessible description: not read either; Orca reads a changed
//    description only of its current object, which is the list's entry.
//  - An accessible object of the notification role raising its showing
//    state: read at once, whole, without cutting off what is being said.
//    This is how Orca presents notifications in general, not a detail of its
//    focus handling.  With the status bar as its parent Orca reads the text
//    alone, as a status-bar message; with any other parent it says
//    "notification" first.
//
//  - When a GtkTreeView takes the focus, GTK emits focused, then
//    active-descendant-changed (the cursor's cell), and once more focused
//    from its deferred focus notification (an idle).  Orca skips the first
//    focused as a duplicate of the second, so it handles
//    active-descendant-changed while its current object is still the old
//    one: it stops speech ("Interrupting presentation") and reads the entry,
//    cutting off an announcement made just before.  Stating the active
//    descendant once more after GTK's deferred focus notification makes Orca
//    skip the earlier statement as superseded; it then reads the entry from
//    the focus event, after the announcement and without stopping speech,
//    and the last statement changes nothing.
//  - A focused GtkTreeView reports a new cursor cell at once, which Orca reads
//    (after stopping speech) before any announcement.  So the list gives up
//    the focus, to no widget, while its entries are replaced, and gets it
//    back right after the announcement.
//  - Window activation and deactivation stop speech too.  While the window
//    is not active (at start-up, or a dialog is opening or closing), the
//    announcement waits for the next activation and is made right after the
//    screen reader heard of it: a dialog then hears the narration said just
//    before it opened, and the main window reads it before its list.

// The notification object: an accessible object of its own, not a widget.
struct NoticeObject {
    AtkObject parent_instance;
};

struct NoticeObjectClass {
    AtkObjectClass parent_class;
};

G_DEFINE_TYPE(NoticeObject, notice_object, ATK_TYPE_OBJECT)

AtkStateSet* notice_ref_state_set(AtkObject* object) {
    AtkStateSet* set = ATK_OBJECT_CLASS(notice_object_parent_class)->ref_state_set(object);
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    return set;
}

void notice_object_class_init(NoticeObjectClass* klass) {
    ATK_OBJECT_CLASS(klass)->ref_state_set = notice_ref_state_set;
}

void notice_object_init(NoticeObject*) {}

// Screen readers look at a notification some time after it was shown; the
// last few stay alive for them.
constexpr std::size_t NOTICES_KEPT = 4;

// The announcement state of one menu list (one window).
struct Announcer {
    wxWindow* list = nullptr;
    wxString pending;       // narration not yet announced
    bool waiting = false;   // to be presented when the window is activated
    bool queued = false;    // a presentation is queued with CallAfter
    guint restate_source = 0;
    std::deque<AtkObject*> notices;

    ~Announcer() {
        if (restate_source != 0) g_source_remove(restate_source);
        for (AtkObject* notice : notices) g_object_unref(notice);
    }
};

std::map<wxWindow*, Announcer>& announcers() {
    static std::map<wxWindow*, Announcer> all;
    return all;
}

wxTopLevelWindow* top_of(wxWindow* window) {
    return dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
}

GtkWidget* tree_view_of(wxWindow* list) {
    GtkWidget* widget = list->GetConnectWidget();
    return widget != nullptr && GTK_IS_TREE_VIEW(widget) ? widget : nullptr;
}

// The parent a notification reports: the status bar (see above), else the
// window.
AtkObject* notice_parent(wxWindow* list) {
    wxFrame* frame = dynamic_cast<wxFrame*>(top_of(list));
    AtkObject* parent = frame != nullptr ? status_bar_accessible(frame->GetStatusBar()) : nullptr;
    if (parent == nullptr && top_of(list) != nullptr)
        parent = gtk_widget_get_accessible(static_cast<GtkWidget*>(top_of(list)->GetHandle()));
    return parent;
}

void announce(Announcer& a) {
    if (a.pending.empty()) return;
    // A new object for each narration: Orca drops a showing event of an
    // object that raises it again before the first was handled.
    AtkObject* notice = ATK_OBJECT(g_object_new(notice_object_get_type(), nullptr));
    atk_object_set_role(notice, ATK_ROLE_NOTIFICATION);
    set_name(notice, a.pending);
    if (AtkObject* parent = notice_parent(a.list)) atk_object_set_parent(notice, parent);
    atk_object_notify_state_change(notice, ATK_STATE_SHOWING, TRUE);
    a.pending.clear();
    a.notices.push_back(notice);
    while (a.notices.size() > NOTICES_KEPT) {
        g_object_unref(a.notices.front());
        a.notices.pop_front();
    }
}

// States the list's focused entry once more (see the notes above).
gboolean restate_active_descendant(gpointer data) {
    Announcer& a = *static_cast<Announcer*>(data);
    a.restate_source = 0;
    GtkWidget* tree = tree_view_of(a.list);
    AtkObject* table = accessible_of(a.list);
    if (tree == nullptr || !gtk_widget_has_focus(tree) || table == nullptr || !ATK_IS_TABLE(table))
        return G_SOURCE_REMOVE;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(tree), &path, nullptr);
    if (path == nullptr) return G_SOURCE_REMOVE;
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, 0)) {
        g_signal_emit_by_name(table, "active-descendant-changed", cell);
        g_object_unref(cell);
    }
    return G_SOURCE_REMOVE;
}

// Announces the narration, gives the list the focus and, once GTK has sent
// its deferred focus notification (an idle of higher priority), states the
// list's entry again.
void present_now(Announcer& a) {
    a.waiting = false;
    announce(a);
    a.list->SetFocus();
    if (a.restate_source == 0)
        a.restate_source = g_idle_add_full(G_PRIORITY_LOW, restate_active_descendant, &a, nullptr);
}

// The other windows of this program (its dialogs) that are shown, and
// whether one of them is the active window.
struct Dialogs {
    bool shown = false;
    bool active = false;
};

Dialogs dialogs_over(wxTopLevelWindow* top) {
    Dialogs found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (window == GTK_WINDOW(top->GetHandle()) || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
            !gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        found.shown = true;
        found.active = found.active || gtk_window_is_active(window);
    }
    g_list_free(windows);
    return found;
}

// Presents now if the window is active; if a dialog has become active
// instead, announces to it; otherwise waits for the next activation.
void present(Announcer& a) {
    a.queued = false;
    wxTopLevelWindow* top = top_of(a.list);
    if (top == nullptr) return;
    const Dialogs dialogs = dialogs_over(top);
    if (top->IsActive() && !dialogs.shown) {
        present_now(a);
        return;
    }
    if (dialogs.active) announce(a);
    a.waiting = true;
}

// A window of this program is being activated: a narration not yet
// announced is announced now, right after the screen reader heard of the
// activation and before the window's focus moves in.  A dialog thus hears the
// narration said before it; the main window then gives its list the focus.
gboolean on_window_activate(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
    if (n_values < 1) return TRUE;
    AtkObject* activated = ATK_OBJECT(g_value_get_object(&values[0]));
    for (auto& [list, a] : announcers()) {
        announce(a);
        wxTopLevelWindow* top = top_of(list);
        if (!a.waiting || top == nullptr ||
            activated != gtk_widget_get_accessible(static_cast<GtkWidget*>(top->GetHandle())))
            continue;
        // GTK is in the middle of activating the window: the list gets the
        // focus once that is done.
        wxWindow* which = list;
        top->CallAfter([which] {
            auto it = announcers().find(which);
            if (it != announcers().end() && it->second.waiting) present_now(it->second);
        });
    }
    return TRUE;
}

Announcer& announcer_of(wxWindow* list) {
    static bool listening = false;
    if (!listening) {
        listening = true;
        // GTK 3 takes window events only in the toolkit:type:signal form.
        atk_add_global_event_listener(on_window_activate, "Atk:AtkWindow:activate");
    }
    auto [it, made] = announcers().try_emplace(list);
    if (made) {
        it->second.list = list;
        list->Bind(wxEVT_DESTROY, [list](wxWindowDestroyEvent& evt) {
            evt.Skip();
            if (evt.GetWindow() == list) announcers().erase(list);
        });
    }
    return it->second;
}

}  // namespace

void a11y_narration_changed(wxTextCtrl* narration, wxWindow* list) {
    // The caret at the start and nothing selected: with a selection, GTK's
    // Down moves on from the selection's end, the last line.
    narration->SetInsertionPoint(0);
    Announcer& a = announcer_of(list);
    a.pending = narration->GetValue();
    GtkWidget* tree = tree_view_of(list);
    wxTopLevelWindow* top = top_of(list);
    if (tree != nullptr && top != nullptr && gtk_widget_is_focus(tree))
        gtk_window_set_focus(GTK_WINDOW(top->GetHandle()), nullptr);
    if (!a.queued && top != nullptr) {
        a.queued = true;
        top->CallAfter([list] {
            auto it = announcers().find(list);
            if (it != announcers().end()) present(it->second);
        });
    }
}

void a11y_label_dialog(wxWindow* dialog) {
    std::vector<wxWindow*> labels;
    std::vector<wxWindow*> fields;
    for (wxWindow* child : dialog->GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) != nullptr) labels.push_back(child);
        else if (dynamic_cast<wxListBox*>(child) != nullptr || dynamic_cast<wxTextCtrl*>(child) != nullptr)
            fields.push_back(child);
    }
    for (wxWindow* field : fields) {
        AtkObject* object = accessible_of(field);
        for (wxWindow* label : labels) label_by(object, label);
    }
}

void a11y_dialog_role(wxWindow* dialog) {
    if (dialog == nullptr || dialog->GetHandle() == nullptr) return;
    // The GTK window's own accessible object, which GTK made with the role
    // "frame"; the role set here is what AT-SPI reports from then on (read
    // back with pyatspi, and Orca 43 then says "<caption> dialog").
    AtkObject* object = gtk_widget_get_accessible(static_cast<GtkWidget*>(dialog->GetHandle()));
    if (object != nullptr) atk_object_set_role(object, ATK_ROLE_DIALOG);
}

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

void a11y_narration_changed(wxTextCtrl* narration, wxWindow*) {
    narration->SetFocus();
    narration->SetInsertionPoint(0);
    narration->SetSelection(0, narration->GetLastPosition());
}

void a11y_label_dialog(wxWindow*) {}
void a11y_dialog_role(wxWindow*) {}

void a11y_setup_controls(wxWindow*, wxWindow*, wxWindow*, wxWindow*) {}
void a11y_setup_status_bar(wxStatusBar*) {}
void a11y_status_text_changed(wxStatusBar*, const wxString&) {}

#endif
