#pragma once
// KStyleManagerDialog: the style management dialog (dialog resource 8005, "Style Management")
// over a document's style set.  It lists the named styles (filtered by "S~how:"), describes the
// selected one, and changes the set in place: modify (the character or paragraph dialog in
// named mode), delete a user style, new paragraph and character styles, revert the built-in
// styles to the template or the defaults, save the styles as the default template, merge the
// styles of another worksheet file.  The caller wraps the run in an undo group that records
// the style set before and after it; "D~one" ends the run.
//
// Saving the template replaces the file only when the whole file was written (replace_file):
// on any failure the old file stays, "Unable to create file" is shown and the "Template"
// paths (the options' and the worksheets' of the document's host) stay as they were.

#include <string>

#include "app/dialogs/KStyleControls.h"
#include "document/styles/CharStyle.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"

class Document;
class StyleSet;
class KOptionsHost;
struct WorksheetHost;
class Window;
class WindowView;

class KStyleManagerDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 8005;
    enum : int {
        kStyleList = 1, kShowList = 2, kDescription = 4, kModifyButton = 5, kDeleteButton = 6, kRevertButton = 1,
        kSaveButton = 2, kMergeButton = 3, kNewParagraphButton = 7, kNewCharacterButton = 8,
    };

    // view: what the character dialog measures with (KCharStyleDialog.h); options: the
    // program's "Template" path (null outside the program: the worksheets' own, in the host of
    // the styles' document).
    KStyleManagerDialog(Window* parent, StyleSet* styles, WindowView* view, KOptionsHost* options);
    ~KStyleManagerDialog() override;

    // Refills the style list with the show filter (fromList: the "S~how:" choice first).
    void refill(bool fromList);
    void onStyleSelected();
    // Merges the style table of a worksheet file into the set, with the messages.
    void mergeStyleFile(const std::string& path);
    // Writes the set as a style set file; true when the file now holds all of it (the
    // "Template" paths then follow it).  "Unable to create file" otherwise.
    bool saveStyleFile(const std::string& path);

    // The current "Template" path: the options' when there are, else the worksheets' (empty
    // without a host).
    std::string templatePath() const;

private:
    // The document whose style set the dialog edits; null for a set of no document.
    Document* styleDocument() const;
    // The worksheets' options of that document's host; null without one.
    WorksheetHost* worksheets() const;
    bool editCharStyle(CharStyle& record, bool existing);
    bool editParaStyle(ParaStyle& record, bool existing);
    void onModify();
    void onDelete();
    void onNewParagraphStyle();
    void onNewCharacterStyle();
    void onRevertToDefault();
    void onSaveAsDefault();
    void onMergeExisting();
    void reselect(uint16_t pos);

    Window* parent_;
    WindowView* view_;
    KOptionsHost* options_;
    GroupBox existingGroup_;
    FixedText styleLabel_;
    KStyleListBox styleList_;
    FixedText showLabel_;
    ListBox showList_;
    GroupBox descriptionGroup_;
    FixedText description_;
    PushButton modify_;
    PushButton delete_;
    GroupBox setGroup_;
    PushButton revert_;
    PushButton save_;
    PushButton merge_;
    GroupBox newGroup_;
    PushButton newParagraph_;
    PushButton newCharacter_;
    OKButton done_;

    StyleSet* styles_;
    int showFilter_ = 0;
};
