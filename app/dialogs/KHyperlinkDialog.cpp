// The hyperlink properties question (rules in KHyperlinkDialog.h).
#include "app/dialogs/KHyperlinkDialog.h"

#include <functional>
#include <utility>

#include "app/dialogs/dialog_link.h"
#include "app/dialogs/japanese_font.h"
#include "document/edit/BookmarkIndex.h"
#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/exec/WorksheetDocument.h"
#include "options/KOptionsHost.h"
#include "platform/gui/StdDialogs.h"
#include "platform/gui/base/FilePath.h"

namespace {

// The folder of a file path.
FilePath folderOf(FilePath path) {
    path.cutName();
    return path;
}

}  // namespace

// The context is moved in and kept as a member because its callbacks are asked again on later
// clicks and edits. The controls show no link until setLink() is called.
KHyperlinkDialog::KHyperlinkDialog(Window* parent, Context context)
    : ModalDialog(parent, ResId(kResourceId)), parent_(parent), context_(std::move(context)), textLabel_(this, ResId(1)), textEdit_(this, ResId(1)),
      targetGroup_(this, ResId(1)), worksheetButton_(this, ResId(1)), topicButton_(this, ResId(2)),
      worksheetEdit_(this, ResId(2)), browse_(this, ResId(1)), topicEdit_(this, ResId(3)),
      bookmarkLabel_(this, ResId(2)), bookmarkBox_(this, ResId(3)), ok_(this, ResId(1)), cancel_(this, ResId(1)) {
    useJapaneseFont({&textEdit_, &worksheetEdit_, &topicEdit_, &bookmarkBox_});
    topicButton_.setClickHdl(act([this] { onHelpTopicChosen(); }));
    worksheetButton_.setClickHdl(act([this] { onWorksheetChosen(); }));
    browse_.setClickHdl(act([this] { onBrowse(); }));
    // The list is rebuilt from the box's own changes; typing in a target edit does not refresh it
    // by itself.
    bookmarkBox_.setModifyHdl(act([this] { fillBookmarks(); }));
    worksheetEdit_.setModifyHdl(act([this] {
        if (!filling_) keepPopup_ = false;
    }));
    ok_.setClickHdl(act([this] { onOK(); }));
}

KHyperlinkDialog::~KHyperlinkDialog() = default;

// A null element just detaches the dialog: the controls keep their contents, and applyTo() then
// returns without writing.
void KHyperlinkDialog::setLink(HyperlinkElement* element) {
    link_ = element;
    if (!element) return;
    // Marks the setText() calls below as the dialog's own, so that a notification from the
    // worksheet edit is not taken for typing.
    filling_ = true;
    textEdit_.setText(String(element->text() ? element->text() : ""));
    const bool topic = element->linkKind() == LinkTarget::KIND_HELP_TOPIC;
    worksheetEdit_.setText(String(topic ? "" : element->target().c_str()));
    worksheetEdit_.enable(!topic);
    topicEdit_.setText(String(topic ? element->target().c_str() : ""));
    topicEdit_.enable(topic);
    topicButton_.check(topic);
    worksheetButton_.check(!topic);
    browse_.enable(!topic);
    // A pop-up link has no radio button of its own. It appears under Worksheet, so this flag is
    // what tells it apart from a real worksheet link.
    keepPopup_ = element->linkKind() == LinkTarget::KIND_POPUP;
    popupText_ = keepPopup_ ? element->target() : std::string();
    bookmarkBox_.clear();
    bookmarkBox_.setText(String(element->bookmark().c_str()));
    filling_ = false;
    // Run after the radio buttons and both target edits hold the new link, since the list is
    // worked out from them.
    fillBookmarks();
}

ElementDocument* KHyperlinkDialog::baseDocument() const {
    if (link_)
        if (ElementDocument* own = link_->document()) return own;
    return context_.activeDocument ? context_.activeDocument() : nullptr;
}

int KHyperlinkDialog::chosenKind() const {
    // Tested before the radio buttons, because a kept pop-up has Worksheet checked and would
    // otherwise be written back as a worksheet link.
    if (keepPopup_) return LinkTarget::KIND_POPUP;
    return topicButton_.isChecked() ? LinkTarget::KIND_HELP_TOPIC : LinkTarget::KIND_WORKSHEET;
}

std::string KHyperlinkDialog::chosenTarget() const {
    // The saved text is returned rather than the edit's, paired with the kind that chosenKind()
    // reports under the same flag.
    if (keepPopup_) return popupText_;
    return (topicButton_.isChecked() ? topicEdit_ : worksheetEdit_).getText().str();
}

void KHyperlinkDialog::fillBookmarks() {
    bookmarkBox_.clear();
    ElementDocument* document = nullptr;
    if (topicButton_.isChecked()) {
        const std::string topic = topicEdit_.getText().str();
        // An empty topic, a missing callback and a topic without a window end alike: document
        // stays null and the fixed section names are offered.
        if (!topic.empty() && context_.topicDocument) document = context_.topicDocument(topic);
        if (!document) {
            for (const char* section : kHelpSections) bookmarkBox_.insertEntry(String(section));
            return;
        }
    } else {
        ElementDocument* base = baseDocument();
        const std::string path = worksheetEdit_.getText().str();
        if (path.empty()) {
            document = base;
        } else {
            // The typed path resolved as the link would resolve it, on a target of the
            // dialog's own: the element and every undo history stay as they are.
            LinkTarget typed;
            typed.set(LinkTarget::KIND_WORKSHEET, path.c_str(), "");
            // A path that cannot be resolved leaves document null, so the list stays empty and no
            // error is shown.
            if (std::optional<std::string> file = typed.targetPath(base))
                document = context_.fileDocument ? context_.fileDocument(*file) : nullptr;
        }
    }
    BookmarkIndex* index = document ? document->bookmarks() : nullptr;
    if (!index) return;
    for (int i = 0, n = index->count(); i < n; ++i)
        if (const KString* name = index->name(i); name && name->text()) bookmarkBox_.insertEntry(String(name->text()));
}

void KHyperlinkDialog::applyTo() {
    if (!link_) return;
    EditBracket bracket(link_->document());
    // Asked once, before the link changes, so that the undo and redo halves are either both
    // recorded or both skipped.
    const bool recording = bracket.isRecording();
    if (recording) {
        bracket.open();
        bracket.setUndoRecord(new ModifyRecord(link_->document()));
        // The undo side is filled before the two setters and the redo side after them. A setter
        // moved out of this span would escape the recorded pair.
        bracket.addUndoElement(link_);
    }
    link_->setLabel(textEdit_.getText().c_str());
    // The strings behind these pointers are temporaries that live until the end of this statement,
    // so set() must not be split from the calls that make them.
    link_->set(chosenKind(), chosenTarget().c_str(), bookmarkBox_.getText().c_str());
    if (recording) {
        bracket.setRedoRecord(new ModifyRecord(link_->document()));
        bracket.addRedoElement(link_);
    }
}

void KHyperlinkDialog::onHelpTopicChosen() {
    // An explicit choice ends the pop-up's special treatment, even when the button picked was
    // already checked.
    keepPopup_ = false;
    topicButton_.check(true);
    worksheetButton_.check(false);
    worksheetEdit_.enable(false);
    topicEdit_.enable(true);
    browse_.enable(false);
    topicEdit_.grabFocus();
}

void KHyperlinkDialog::onWorksheetChosen() {
    keepPopup_ = false;
    worksheetButton_.check(true);
    topicButton_.check(false);
    worksheetEdit_.enable(true);
    topicEdit_.enable(false);
    browse_.enable(true);
    worksheetEdit_.grabFocus();
}

// The file dialog is steered through the process's current folder, which is shared state. Both
// outcomes of the dialog therefore run on to the restore at the end; an early return would leave
// the folder changed.
void KHyperlinkDialog::onBrowse() {
    KOptionsHost* options = context_.options;
    // Without the program's folders to go back to, the folder it was in.
    FilePath before;
    // This condition is the exact opposite of the one at the end, so before is filled whenever it
    // is needed there. It has to be taken ahead of the first setCwd().
    if (!options || !context_.startDirectory) before.makeAbsolute();
    ElementDocument* base = baseDocument();
    const std::string baseFile = base ? base->filePath() : std::string();
    // The base worksheet's folder wins over the remembered one; with neither, the current folder
    // stays as it is.
    if (!baseFile.empty()) folderOf(FilePath::fromNative(baseFile)).setCwd();
    else if (options) options->applicationPath(APP_PATH_HYPERLINK).setCwd();

    FileDialog dialog(parent_, WB_OPEN);
    dialog.setText(String("Browse"));
    dialog.addFilter(String("Kelvo Worksheet"), String("*.kws;*.kw"));
    dialog.addFilter(String("All Files"), String("*.*"));
    dialog.setCurFilter(String("Kelvo Worksheet"));
    dialog.setDefaultExt(String("kws"));
    if (dialog.execute() != 0) {
        const FilePath chosen(dialog.getPath());
        if (options) options->applicationPath(APP_PATH_HYPERLINK) = folderOf(chosen);
        // The base looked up again: the file dialog may have changed the active window.
        ElementDocument* again = baseDocument();
        const std::string againFile = again ? again->filePath() : std::string();
        FilePath path = chosen;
        // With a base file in C:\work, choosing C:\work\sub\b.kws gives sub\b.kws. Without a base
        // file the full path is kept.
        if (!againFile.empty()) path = chosen.relativeTo(folderOf(FilePath::fromNative(againFile)));
        // filling_ is false here, so a change notification from this call counts as the user's and
        // ends a kept pop-up.
        worksheetEdit_.setText(path.getFull());
    }
    if (options && context_.startDirectory) context_.startDirectory->setCwd();
    else before.setCwd();
}

void KHyperlinkDialog::onOK() {
    applyTo();
    // The element is borrowed, so it is let go once its entries are written; a later applyTo()
    // finds no link.
    link_ = nullptr;
    endDialog(1);
}
