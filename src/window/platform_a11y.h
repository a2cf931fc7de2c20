// What screen readers need from the window beyond the toolkit's own work.
//
// wxGTK hands every control to GTK's accessibility layer (ATK, read by Orca
// through AT-SPI), but it does not pass the names given with SetName on, and
// its status bar is drawn by hand, so AT-SPI sees neither its role nor its
// text; nor does a narration shown in a box reach Orca by itself.  The
// functions below fill those gaps on GTK; on other ports they do nothing, or
// what the toolkit's own accessibility needs (see each), because there the
// toolkit already exposes names and the status bar.
#pragma once

class wxWindow;
class wxStatusBar;
class wxString;
class wxTextCtrl;

// Gives the narration box the accessible name "Story and status" (role: text)
// and the list the name "Menu" (role: GTK's list table), each labelled by the
// static text above it.  Call once, after the four controls exist.
void a11y_setup_controls(wxWindow* narration, wxWindow* narration_label,
                         wxWindow* list, wxWindow* list_label);

// Gives the status bar the status-bar role, so "read status bar" finds it.
// Call once, after CreateStatusBar.
void a11y_setup_status_bar(wxStatusBar* status_bar);

// Makes the status bar's accessible name the text just shown in it.  Call
// after every SetStatusText.
void a11y_status_text_changed(wxStatusBar* status_bar, const wxString& text);

// Shows screen readers the narration just put into the box: they read it
// whole, then the selected entry of the menu list, without one cutting the
// other off.  Call from narrate, after the box holds the new text; the list
// is the one whose entries (if any) come next.
//
// GTK (measured with Orca 43 reading the real game; see the notes in the
// implementation): the text is announced as a notification (an accessible
// object of the notification role, with the narration as its name, whose
// showing state is raised), then the list gets the focus, then the list's
// focused entry is stated once more.  The box's caret is put at the start
// with nothing selected, so Shift+Tab into it and Down reads line 2.
// The list gives up the focus while its entries are replaced and gets it back
// right after the announcement; when the window is not active (at start-up,
// or while a dialog is open) the announcement waits for the window, or the
// dialog, to be activated.
//
// Other ports: the box gets the focus with its whole text selected, which
// makes their screen readers read it; set_menu gives the focus back.
void a11y_narration_changed(wxTextCtrl* narration, wxWindow* list);

// Labels the list or the text field of one of wx's own dialogs (the choice
// list, the text question) with the dialog's message, so that screen readers
// read the prompt with the field: wx relates neither, and Orca read the voice
// list without "Choose a voice:".  Call after the dialog is built, before it
// is shown.
void a11y_label_dialog(wxWindow* dialog);

// Makes one of wx's own question dialogs (the text question, the choice
// list) a dialog to screen readers.  wxGTK builds them as plain GTK windows,
// which AT-SPI reports with the role "frame", so Orca announced each question
// as "<game name> frame" where a sighted player sees a question box; GTK's
// own message boxes are alerts already.  Call after the dialog is built,
// before it is shown.  Other ports: nothing (their dialogs are dialogs).
void a11y_dialog_role(wxWindow* dialog);

// What a key-down in the menu list stands for.  Modifiers are not looked at.
enum class MenuKey {
    activate,  // Enter, keypad Enter, Space: activate the selected entry
    go_back,   // Escape: the first "Go back" entry
    pass_on,   // anything else: leave it to the list (arrows, Home, Tab...)
};
MenuKey a11y_menu_key(int key_code);

// How each activation key reaches the program in a wxListBox on GTK 3
// (wxGTK 3.2, measured with real key presses under X):
//
//   Enter, keypad Enter (with or without Shift, Ctrl or Alt):
//       no key-down and no char event at all; wx's own key handler on the
//       tree view turns them into one wxEVT_LISTBOX_DCLICK and stops GTK's
//       "activate" binding, so there is no second event from row-activated.
//   Space, Shift+Space, Ctrl+Space:
//       one key-down (WXK_SPACE).  If it is skipped, a char event follows and
//       GTK's own binding then runs: Space and Shift+Space emit row-activated
//       for the tree view's cursor row, which wx reports as a
//       wxEVT_LISTBOX_DCLICK (a second activation whenever the handler left
//       the entries in place; replacing them clears the cursor row), while
//       Ctrl+Space ("toggle-cursor-row") activates nothing at all.  The
//       key-down handler must therefore activate on Space and consume it.
//   Escape: one key-down (WXK_ESCAPE), then a char event if skipped.
//   Arrow keys: key-down and char, then wxEVT_LISTBOX for the new selection;
//       no activation.
//   Double click: one wxEVT_LISTBOX_DCLICK (plus the generic mouse
//       wxEVT_LEFT_DCLICK, which the list does not need).
//
// So binding wxEVT_LISTBOX_DCLICK and a key-down handler that consumes the
// keys for which a11y_menu_key says activate or go_back gives each key
// exactly one activation.  On other ports Enter does arrive as a key-down,
// which is why it is in the activation set as well.
