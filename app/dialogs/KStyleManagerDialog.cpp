// The style management dialog (rules in KStyleManagerDialog.h).
#include "app/dialogs/KStyleManagerDialog.h"

#include <sys/stat.h>

#include <functional>
#include <iterator>
#include <memory>

#include "app/dialogs/KCharStyleDialog.h"
#include "app/dialogs/KParaStyleDialog.h"
#include "app/dialogs/dialog_link.h"
#include "app/dialogs/japanese_font.h"
#include "document/edit/Document.h"
#include "document/exec/WorksheetDocument.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/StyleSet.h"
#include "document/styles/StyleSetFile.h"
#include "options/KOptionsHost.h"
#include "platform/gui/StdDialogs.h"
#include "platform/os/replace_file.h"
#include "util/messages.h"

namespace {

// The kind flags each "S~how:" position lists: all styles, built-in, user-defined, paragraph
// and character styles; a position outside the list shows all.
unsigned showFlags(int position) {
    // Every row of kShown keeps STYLE_NAMED, so no "S~how:" choice drops that flag.
    constexpr unsigned kAll = STYLE_BUILTIN | STYLE_USER | STYLE_PARAGRAPH | STYLE_CHARACTER | STYLE_NAMED;
    // Rows follow the order of the entries that the constructor puts into showList_, and a new
    // entry needs its row at the same position. Each row after the first takes one flag out of
    // kAll: position 3 ("Paragraph") lacks only STYLE_CHARACTER and keeps both STYLE_BUILTIN and
    // STYLE_USER, so the origin of a style does not matter there.
    constexpr unsigned kShown[] = {
        kAll,
        STYLE_BUILTIN | STYLE_PARAGRAPH | STYLE_CHARACTER | STYLE_NAMED,
        STYLE_USER | STYLE_PARAGRAPH | STYLE_CHARACTER | STYLE_NAMED,
        STYLE_BUILTIN | STYLE_USER | STYLE_PARAGRAPH | STYLE_NAMED,
        STYLE_BUILTIN | STYLE_USER | STYLE_CHARACTER | STYLE_NAMED,
    };
    // The lower bound is tested first and the size is cast to int, so a negative position is not
    // turned into a large unsigned one. With five rows, position 4 is the last one looked up and 5
    // gives kAll.
    return position >= 0 && position < int(std::size(kShown)) ? kShown[position] : kAll;
}

bool isRegularFile(const std::string& path) {
    // Answers false for an empty path, for one that stat cannot reach and for a directory.
    // onRevertToDefault relies on this to choose between the template file and the built-in
    // defaults.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Resource numbers repeat between control classes here: 1 is the style list, the description
// group, Revert and "D~one". styles_ is declared after the controls and so is initialised last,
// which is why styleList_ is given the parameter and not the member.
KStyleManagerDialog::KStyleManagerDialog(Window* parent, StyleSet* styles, WindowView* view, KOptionsHost* options)
    : ModalDialog(parent, ResId(kResourceId)), parent_(parent), view_(view), options_(options), existingGroup_(this, ResId(2)),
      styleLabel_(this, ResId(8)), styleList_(this, ResId(kStyleList), styles), showLabel_(this, ResId(9)),
      showList_(this, ResId(kShowList)), descriptionGroup_(this, ResId(1)), description_(this, ResId(kDescription)),
      modify_(this, ResId(kModifyButton)), delete_(this, ResId(kDeleteButton)), setGroup_(this, ResId(4)),
      revert_(this, ResId(kRevertButton)), save_(this, ResId(kSaveButton)), merge_(this, ResId(kMergeButton)),
      newGroup_(this, ResId(3)), newParagraph_(this, ResId(kNewParagraphButton)),
      newCharacter_(this, ResId(kNewCharacterButton)), done_(this, ResId(1)), styles_(styles) {
    showList_.clear();
    // The position of an entry is the index that showFlags looks up, so the order here must match
    // kShown.
    for (const char* e : {"All", "Built-In", "User-Defined", "Paragraph", "Character"}) showList_.insertEntry(String(e));
    showList_.selectEntryPos(0);
    useJapaneseFont({&description_});
    showList_.setSelectHdl(act([this] { refill(true); }));
    styleList_.setSelectHdl(act([this] { onStyleSelected(); }));
    styleList_.setDoubleClickHdl(act([this] { onModify(); }));
    modify_.setClickHdl(act([this] { onModify(); }));
    delete_.setClickHdl(act([this] { onDelete(); }));
    newParagraph_.setClickHdl(act([this] { onNewParagraphStyle(); }));
    newCharacter_.setClickHdl(act([this] { onNewCharacterStyle(); }));
    revert_.setClickHdl(act([this] { onRevertToDefault(); }));
    save_.setClickHdl(act([this] { onSaveAsDefault(); }));
    merge_.setClickHdl(act([this] { onMergeExisting(); }));
    // The first fill uses position 0, the same as the selected "All" entry and the initial
    // showFilter_.
    styleList_.fill(showFlags(0), false);
}

KStyleManagerDialog::~KStyleManagerDialog() = default;

// Common step after any change to the set. It leaves no description and Modify disabled, so the
// callers that want a selection make it afterwards and then run onStyleSelected.
void KStyleManagerDialog::refill(bool fromList) {
    if (fromList) {
        const uint16_t pos = showList_.getSelectEntryPos();
        // Without a selected entry the last valid filter stays in force.
        if (pos != LISTBOX_ENTRY_NOTFOUND) showFilter_ = pos;
    }
    styleList_.fill(showFlags(showFilter_), false);
    description_.setText(String(""));
    modify_.enable(false);
}

// Brings Delete, Modify and the description into line with the list's selection. It is the
// selection handler and is also called directly after each refill that follows a change of the
// set.
void KStyleManagerDialog::onStyleSelected() {
    unsigned flags = 0;
    int index = -1;
    const bool selected = styleList_.selection(flags, index);
    // Set before the early return, so that Delete is also disabled when nothing is selected. A
    // built-in style can be modified but not deleted.
    delete_.enable(selected && (flags & STYLE_USER) != 0);
    if (!selected || !styles_) return;
    std::string text;
    // The index counts within one kind of style only, so the flags must choose the table before
    // the index is used. onModify and onDelete follow the same rule.
    if (flags & STYLE_CHARACTER) styles_->describeCharStyleText(index, text);
    else styles_->describeParaStyleText(index, text);
    description_.setText(String(text));
    modify_.enable(true);
}

// Edits a copy: the dialog works on its own style, and the record is overwritten only after the
// dialog is accepted. On false the record is exactly as it was. It serves both a record inside the
// set (existing) and a new one that the set does not hold yet.
bool KStyleManagerDialog::editCharStyle(CharStyle& record, bool existing) {
    KCharStyleDialog dialog(parent_, styles_, view_, -1);
    dialog.setStyle(record, existing, true);
    if (dialog.execute() == 0) return false;
    record = dialog.style;
    // Comes after the assignment, so that the set is told only once the record has its new values.
    if (styles_) styles_->invalidateResolved();
    return true;
}

// The paragraph twin of editCharStyle, with the same promise: the record changes only when the
// answer is true.
bool KStyleManagerDialog::editParaStyle(ParaStyle& record, bool existing) {
    KParaStyleDialog dialog(parent_, styles_, view_);
    dialog.setStyle(record, existing, true);
    if (dialog.execute() == 0) return false;
    record = dialog.style;
    if (styles_) styles_->invalidateResolved();
    return true;
}

// Restores a list position after the set has changed. If five styles are listed and the one at
// position 4 is deleted, a refill with four entries fails the test 4 < 4, so nothing is reselected
// and onStyleSelected disables Delete.
void KStyleManagerDialog::reselect(uint16_t pos) {
    refill(false);
    if (pos < styleList_.getEntryCount()) styleList_.selectEntryPos(pos);
    onStyleSelected();
}

void KStyleManagerDialog::onModify() {
    unsigned flags = 0;
    int index = -1;
    if (!styles_ || !styleList_.selection(flags, index)) return;
    if (flags & STYLE_CHARACTER) {
        // The pointer leads into the set itself, so an accepted edit changes the style in place. A
        // null result for the index skips the edit.
        if (CharStyle* s = styles_->charStyle(index)) editCharStyle(*s, true);
    } else if (ParaStyle* s = styles_->paraStyle(index)) {
        editParaStyle(*s, true);
    }
    // The position is read before reselect refills the list. This also runs after Cancel, when it
    // only restores the display.
    reselect(styleList_.getSelectEntryPos());
}

void KStyleManagerDialog::onDelete() {
    unsigned flags = 0;
    int index = -1;
    // The style's kind is tested again here and not left to the state of the Delete button, so a
    // built-in style is never removed.
    if (!styles_ || !styleList_.selection(flags, index) || (flags & STYLE_USER) == 0) return;
    // Must be read before the removal and the refill. The style that moves up into this position
    // is then the next one selected.
    const uint16_t pos = styleList_.getSelectEntryPos();
    if (flags & STYLE_CHARACTER) styles_->removeCharStyle(index);
    else styles_->removeParaStyle(index);
    reselect(pos);
}

void KStyleManagerDialog::onNewCharacterStyle() {
    if (!styles_) return;
    // The new record belongs to this function until it is accepted. On Cancel it is destroyed and
    // the set has not been touched.
    auto record = std::make_unique<CharStyle>(-1);
    if (!editCharStyle(*record, false)) return;
    // Ownership passes to the set here, and record must not be used afterwards. A negative index
    // selects nothing, and onStyleSelected then shows the unselected state.
    const int index = styles_->addCharStyle(std::move(record), -1);
    refill(false);
    if (index >= 0) styleList_.select(STYLE_CHARACTER, index, true);
    onStyleSelected();
}

void KStyleManagerDialog::onNewParagraphStyle() {
    if (!styles_) return;
    // Same order as for a character style: edit first, add only when accepted, then refill and
    // select the new entry by its index.
    auto record = std::make_unique<ParaStyle>(-1);
    if (!editParaStyle(*record, false)) return;
    const int index = styles_->addParaStyle(std::move(record), -1);
    refill(false);
    if (index >= 0) styleList_.select(STYLE_PARAGRAPH, index, true);
    onStyleSelected();
}

Document* KStyleManagerDialog::styleDocument() const {
    // The cast gives null both for a set without an owner and for an owner that is not a Document,
    // so callers need one test only.
    return styles_ ? dynamic_cast<Document*>(styles_->owner()) : nullptr;
}

WorksheetHost* KStyleManagerDialog::worksheets() const {
    Document* document = styleDocument();
    DocumentHost* host = document ? document->host() : nullptr;
    return host ? host->worksheetHost() : nullptr;
}

std::string KStyleManagerDialog::templatePath() const {
    if (options_) {
        const FilePath& path = options_->applicationPath(APP_PATH_TEMPLATE);
        // A path that is the current directory counts as no template and becomes empty, which
        // isRegularFile refuses.
        return path.isCurrentDir() ? std::string() : path.toNative();
    }
    WorksheetHost* host = worksheets();
    return host ? host->templatePath : std::string();
}

// With a template file present its styles are merged and mergeStyleFile does the refresh and the
// messages. If that merge fails, the defaults are not built in its place. They are built only when
// the path names no regular file.
void KStyleManagerDialog::onRevertToDefault() {
    const std::string path = templatePath();
    if (isRegularFile(path)) {
        mergeStyleFile(path);
        return;
    }
    if (styles_) styles_->buildDefaultStyles();
    refill(false);
    onStyleSelected();
}

bool KStyleManagerDialog::saveStyleFile(const std::string& path) {
    Document* document = styleDocument();
    // Starts as a failure, so a set without a document takes the same path as a file that could
    // not be written.
    int error = -1;
    if (document) {
        error = replace_file(path, [document](const std::string& temporary) {
            KWorksheetWriter writer;
            if (!writer.open(temporary)) return false;
            const bool written = document->writeWorksheet(writer, nullptr, nullptr, false);
            // close comes first in the condition on purpose: with the operands swapped, a failed
            // write would skip it. Both must succeed before the temporary file may replace the old
            // one.
            return writer.close() && written;
        });
    }
    if (error != 0) {
        showMessage("Unable to create file", parent_);
        return false;
    }
    // Reached only after a successful replacement. Both places are updated because templatePath
    // reads the options when there are some and the worksheet host otherwise, and the next Revert
    // starts from that path.
    if (options_) options_->applicationPath(APP_PATH_TEMPLATE) = FilePath(String(path));
    if (WorksheetHost* host = worksheets()) host->templatePath = path;
    return true;
}

void KStyleManagerDialog::onSaveAsDefault() {
    FileDialog dialog(parent_, WB_SAVEAS);
    dialog.setText(String("Save Style Set"));
    dialog.addFilter(String("Kelvo Worksheet"), String("*.kws"));
    dialog.setCurFilter(String("Kelvo Worksheet"));
    dialog.setDefaultExt(String("kws"));
    if (dialog.execute() == 0) return;
    saveStyleFile(dialog.getPath().str());
}

void KStyleManagerDialog::onMergeExisting() {
    FileDialog dialog(parent_, WB_OPEN);
    dialog.setText(String("Merge Style Set"));
    dialog.addFilter(String("Kelvo Worksheet"), String("*.kws"));
    dialog.setCurFilter(String("Kelvo Worksheet"));
    dialog.setDefaultExt(String("kws"));
    if (dialog.execute() == 0) return;
    mergeStyleFile(dialog.getPath().str());
}

// When the file cannot be opened the display stays untouched. In the other cases the list is
// refilled before any message, so that it shows what the set holds even after NotMerged.
void KStyleManagerDialog::mergeStyleFile(const std::string& path) {
    if (!styles_) return;
    const StyleFileResult result = readStyleSetFile(path, *styles_);
    if (result == StyleFileResult::NotOpened) {
        showMessage("Unable to open file", parent_);
        return;
    }
    refill(false);
    onStyleSelected();
    if (result == StyleFileResult::NotMerged) showMessage("Unable to merge in this style set", parent_);
}
