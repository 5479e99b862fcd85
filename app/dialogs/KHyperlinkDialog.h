#pragma once
// KHyperlinkDialog: a hyperlink's label and target, built from dialog resource 8002
// "HyperLink Properties" (wkelvo.res): the link-text edit 1, the radio buttons "~Worksheet:" 1
// and "~Help Topic:" 2 with the worksheet edit 2 and "~Browse..." 1 and the topic edit 3, the
// bookmark box (combo box 3), OK 1 and Cancel 1.
//
// The worksheet window runs it on one HyperlinkElement (setLink, execute): OK writes the entries
// into the element (applyTo) as one undoable modification when the element is in a document;
// Cancel leaves the element untouched.  The dialog offers worksheet links (kind 1) and help
// topics (kind 2):
//   1. A help-topic link shows its topic; every other kind its target text in the worksheet
//      edit.  A help pop-up link (kind 3) keeps its kind and text through OK as long as neither
//      radio button nor the worksheet edit was touched; once one was, it becomes kind 1 or 2.
//   2. Whenever the bookmark box's text changes, its entries are rebuilt: the four help sections
//      for a topic that no window shows, else the bookmarks of the topic's page or of the open
//      worksheet the target names (the link's own worksheet for an empty path), none when no
//      window shows it.  Resolving the target this way touches no document.
//   3. "~Browse..." picks a worksheet file, stored relative to the folder of the link's own
//      worksheet when that has a file; the "HyperLink" folder follows the choice even when the
//      dialog is then cancelled.

#include <functional>
#include <string>

#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"

class Document;
class ElementDocument;
class FilePath;
class HyperlinkElement;
class KOptionsHost;
class Window;

// What the program lends the dialog.  Each part may be left empty: the dialog then does
// without it (no base document, no open windows, the current folder kept).
struct KHyperlinkContext {
    // The active worksheet's document, the base of a link that is in no document yet
    // (asked again after the file dialog, which may change the active window).
    std::function<Document*()> activeDocument;
    // The document of the window that shows a file (its full path), or a help topic.
    std::function<Document*(const std::string& path)> fileDocument;
    std::function<Document*(const std::string& topic)> topicDocument;
    // The remembered "HyperLink" folder, which Browse starts in and follows.
    KOptionsHost* options = nullptr;
    // The folder Browse goes back to afterwards (with the options).
    const FilePath* startDirectory = nullptr;
};

class KHyperlinkDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 8002;
    static constexpr const char* kHelpSections[] = {"usage", "synopsis", "examples", "seealso"};

    using Context = KHyperlinkContext;

    KHyperlinkDialog(Window* parent, Context context);
    ~KHyperlinkDialog() override;

    // Shows the element (borrowed until the dialog ends).
    void setLink(HyperlinkElement* element);
    // Writes the entries into the current link (nothing without one).
    void applyTo();

    void fillBookmarks();
    void onHelpTopicChosen();
    void onWorksheetChosen();
    void onBrowse();
    void onOK();

private:
    // The link's own document, else the active worksheet's.
    ElementDocument* baseDocument() const;
    // The target the entries name: kind, text and bookmark.
    int chosenKind() const;
    std::string chosenTarget() const;

    Window* parent_;
    Context context_;
    FixedText textLabel_;
    Edit textEdit_;
    GroupBox targetGroup_;
    RadioButton worksheetButton_;
    RadioButton topicButton_;
    Edit worksheetEdit_;
    PushButton browse_;
    Edit topicEdit_;
    FixedText bookmarkLabel_;
    ComboBox bookmarkBox_;
    OKButton ok_;
    CancelButton cancel_;

    HyperlinkElement* link_ = nullptr;
    // A pop-up link's kind and text, kept while the target controls stay untouched.
    bool keepPopup_ = false;
    std::string popupText_;
    // True while the dialog itself fills its controls (their notifications are not the user's).
    bool filling_ = false;
};
