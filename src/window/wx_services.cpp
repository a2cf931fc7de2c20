// The window's real dialogs (wx's standard ones) and the default web browser.
#include "frame_services.h"

#include <wx/choicdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "platform_a11y.h"

namespace {

// Converts a UTF-8 std::string to wxString, taking the length from size() rather than from a
// terminator, so the whole string is read.
wxString wx_text(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

class WxDialogs final : public DialogService {
public:
    bool ask_yes_no(wxWindow* parent, const std::string& question, const std::string& caption) override {
        wxMessageDialog dialog(parent, wx_text(question), wx_text(caption), wxYES_NO | wxICON_QUESTION);
        return dialog.ShowModal() == wxID_YES;
    }

    std::optional<std::string> ask_text(wxWindow* parent, const std::string& prompt, const std::string& caption,
                                        const std::string& initial) override {
        wxTextEntryDialog dialog(parent, wx_text(prompt), wx_text(caption), wx_text(initial));
        // Both calls come after construction and before ShowModal, so the dialog's label and role
        // are in place before a screen reader first sees it.
        a11y_label_dialog(&dialog);
        a11y_dialog_role(&dialog);
        // Cancel or closing the box gives no answer at all, which is different from an empty
        // string typed and confirmed.
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return dialog.GetValue().utf8_string();
    }

    std::optional<int> choose_one(wxWindow* parent, const std::string& message, const std::string& caption,
                                  const std::vector<std::string>& choices) override {
        wxArrayString labels;
        for (const auto& choice : choices) labels.Add(wx_text(choice));
        wxSingleChoiceDialog dialog(parent, wx_text(message), wx_text(caption), labels);
        a11y_label_dialog(&dialog);
        a11y_dialog_role(&dialog);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        // The index follows the order of choices, because the labels were added in that same
        // order.
        return dialog.GetSelection();
    }

    void notify(wxWindow* parent, const std::string& text, const std::string& caption) override {
        wxMessageDialog dialog(parent, wx_text(text), wx_text(caption), wxOK | wxICON_INFORMATION);
        dialog.ShowModal();
    }
};

class DefaultBrowser final : public BrowserService {
public:
    void open_url(const std::string& url) override {
        wxLogNull quiet;  // a browser that does not start is not reported
        wxLaunchDefaultBrowser(wx_text(url));
    }
};

}  // namespace

std::unique_ptr<DialogService> make_wx_dialogs() { return std::make_unique<WxDialogs>(); }

std::unique_ptr<BrowserService> make_default_browser() { return std::make_unique<DefaultBrowser>(); }

std::optional<std::string> file_url(const std::filesystem::path& file) {
    static const char* const HEX = "0123456789ABCDEF";
    const std::string name = file.generic_string();
    // wx decodes the address back into a path, as UTF-8 text, before it
    // starts the browser; bytes that are no UTF-8 come out as no path at all.
    if (wxString::FromUTF8(name.data(), name.size()).utf8_string() != name) return std::nullopt;
    std::string url = "file://";
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += HEX[c >> 4];
            url += HEX[c & 0x0F];
        }
    }
    return url;
}
