// KWindowFiles: saving and exporting from the worksheet window: Save, Save As with its five file
// types, the writer of each type and the save question of a modified worksheet.
//
// Worksheets, text and LaTeX never write over the file itself: the content goes to a temporary
// file beside it, which replaces the file only after every write, the flush to the disk and the
// close went well (replace_file).  A failure leaves the old file as it was and the document
// modified.  Nothing is created before the LaTeX options question is answered with OK.  Save of
// a worksheet read from a damaged file asks first and suggests a new name; a save over a
// file that another program changed after this worksheet read or saved it (its stamp,
// WorksheetDocument::diskStamp, differs) asks too, and replaces it only when the user says so.
#include "app/KWindowFiles.h"

#include <sstream>
#include <string>

#include "app/KAppOptionsHost.h"
#include "app/KCommandWindow.h"
#include "app/KFrameAdaptor.h"
#include "app/KMainFrameInterface.h"
#include "app/KProgramServices.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowRegistry.h"
#include "app/KWindowViewSettings.h"
#include "app/dialogs/KLatexOptionsDialog.h"
#include "document/edit/DocumentKind.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/export/LatexExport.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetWriter.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/StdDialogs.h"
#include "platform/gui/base/FilePath.h"
#include "platform/os/file_stamp.h"
#include "platform/os/replace_file.h"
#include "util/messages.h"

#include <unistd.h>

KCommandWindow& KWindowFiles::w() const {
    return w_;
}

namespace {

struct SaveTypeRow {
    int type;
    const char* filter;
    const char* patterns;
    const char* extension;   // without the dot
};

// The file dialog's filters, in the order it lists them.
constexpr SaveTypeRow kSaveTypes[] = {
    {KWindowFiles::kSaveWorksheet, "Kelvo Worksheet", "*.kws", "kws"},
    {KWindowFiles::kSaveKelvoText, "Kelvo Text", "*.txt", "txt"},
    {KWindowFiles::kSaveText, "Text", "*.txt", "txt"},
    {KWindowFiles::kSaveHtml, "HTML Source", "*.html;*.htm", "html"},
    {KWindowFiles::kSaveLatex, "LaTeX Source", "*.tex", "tex"},
};

const SaveTypeRow& rowOfType(int type) {
    for (const SaveTypeRow& row : kSaveTypes)
        if (row.type == type) return row;
    return kSaveTypes[0];
}

// The type a filter name stands for; 0 for a name that is none of the five.
int typeOfFilter(const std::string& name) {
    for (const SaveTypeRow& row : kSaveTypes)
        if (name == row.filter) return row.type;
    return 0;
}

// The status text and the busy pointer for the life of the scope.
class BusyStatus {
public:
    BusyStatus(KCommandWindow* window, const char* text)
        : window_(window), old_(window->docWindow().getPointer()) {
        window_->frameCalls().showStatus(text);
        window_->docWindow().setPointer(Pointer(POINTER_WAIT));
    }
    ~BusyStatus() {
        window_->docWindow().setPointer(old_);
        window_->frameCalls().showStatus("");
    }
    BusyStatus(const BusyStatus&) = delete;
    BusyStatus& operator=(const BusyStatus&) = delete;

private:
    KCommandWindow* window_;
    Pointer old_;
};

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a file can be made at the path (or the file there replaced): its directory takes new
// files, and an existing file is not write-protected.
bool canReplace(const std::string& path) {
    const std::string target = resolve_link_target(path);
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return false;
    return ::access(directoryOf(target).c_str(), W_OK | X_OK) == 0;
}

// The path with its extension (from the last '.' of its name) replaced.
std::string withExtension(const std::string& path, const char* extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return base + "." + extension;
}

}  // namespace

bool KWindowFiles::save() {
    WorksheetDocument* doc = w().document();
    if (!doc) return false;
    const std::string path = doc->filePath();
    if (doc->isHelpDocument() || path.empty()) return saveAs(kSaveWorksheet);
    if (doc->readIncomplete) {
        // The file was damaged when it was opened: replacing it with what could be read would
        // make the loss for good, so a new name is suggested first.
        const std::string text = "The worksheet \"" + std::string(doc->title()) +
                                 "\" could not be read completely when it was opened.\n"
                                 "Saving it replaces the file with what was read.\n"
                                 "Do you wish to save it under a new name instead?";
        const int answer = askQuestion(text.c_str(), kStyleYesNoCancel);
        if (answer == kAnswerYes) return saveAs(kSaveWorksheet);
        if (answer != kAnswerNo) return false;
    }
    const FileStamp now = file_stamp(path);
    if (doc->diskStamp.exists && now.exists && now != doc->diskStamp) {
        // Another program (or another window of this one) wrote the file after this worksheet
        // read or saved it: replacing it would lose that work without a word.
        const std::string text = "The file \"" + path +
                                 "\" has been changed by another program since this worksheet was opened or saved.\n"
                                 "Saving replaces the changes made there.\n"
                                 "Do you wish to replace the file?";
        if (askQuestion(text.c_str(), kStyleYesNo) != kAnswerYes) return false;
    }
    if (!writeFile(path, kSaveWorksheet)) return false;
    doc->diskStamp = file_stamp(path);
    return true;
}

int KWindowFiles::saveTypeOfFilter(const std::string& filter) {
    const int type = typeOfFilter(filter);
    if (type != 0) return type;
    showMessage("Unknown file type: saving as text");
    return kSaveText;
}

bool KWindowFiles::saveAs(int type) {
    WorksheetDocument* doc = w().document();
    if (!doc) return false;
    const SaveTypeRow& row = rowOfType(type);
    FileDialog dialog(&w().docWindow(), WB_SAVEAS);
    for (const SaveTypeRow& r : kSaveTypes) dialog.addFilter(String(r.filter), String(r.patterns));
    dialog.setCurFilter(String(row.filter));
    dialog.setDefaultExt(String(row.extension));
    const std::string current = doc->filePath();
    if (type != kSaveWorksheet && !current.empty()) dialog.setPath(String(withExtension(current, row.extension).c_str()));
    if (!dialog.execute()) return false;
    const std::string path = dialog.getPath().str();
    if (path.empty()) return false;
    const int chosen = saveTypeOfFilter(dialog.getCurFilter().str());
    if (!writeFile(path, chosen)) return false;
    if (chosen == kSaveWorksheet) {
        if (doc->isHelpDocument()) doc->leaveHelp();
        doc->setTitle(path.c_str());
        doc->diskStamp = file_stamp(path);
        w().view()->setTitle(doc->title());
        // Every object of the worksheet learns its container's new name.
        doc->walks().visitLeaves();
        // Opening the new file again must find this window.
        if (w().registry()) w().registry()->add(&w().docWindow(), path, KWindowRegistry::kModeFile);
        if (KProgramServices* app = programServices()) {
            FilePath dir = FilePath::fromNative(path);
            dir.makeAbsolute();
            dir.cutName();
            app->optionsHost().applicationPath(APP_PATH_SAVEAS) = dir;
        }
    }
    return true;
}

bool KWindowFiles::writeFile(const std::string& path, int type) {
    WorksheetDocument* doc = w().document();
    if (!doc) return false;
    bool ok = false;
    switch (type) {
    case kSaveLatex:
    case kSaveKelvoText:
    case kSaveText: {
        if (!canReplace(path)) {
            showMessage("Unable to create file");
            return false;
        }
        std::ostringstream text;
        if (type == kSaveLatex) {
            KLatexOptionsDialog options(&w().docWindow());
            options.setWidth(6, FUNIT_INCH);
            // Cancel writes nothing: the file that was there stays as it was.
            if (!options.execute()) return true;
            std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
            if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
            BusyStatus busy(&w(), "Exporting to LaTeX");
            KLatexExportWriter writer(&text, 70);
            ok = doc->exportLatex(writer, options.width(), options.formatOption(), path, base) &&
                 !writer.streamFailed();
        } else {
            BusyStatus busy(&w(), "Exporting as Text");
            KExportWriter writer(&text, type == kSaveKelvoText ? 70 : 0);
            if (type == kSaveText) {
                writer.prefixes[0] = "";
                writer.prefixes[1] = "> ";
                writer.prefixes[2] = "";
            }
            ok = doc->exportText(writer) && !writer.streamFailed();
        }
        if (ok) ok = replace_file_contents(path, text.str()) == 0;
        if (!ok) showMessage("Failure exporting worksheet");
        break;
    }
    case kSaveHtml: {
        BusyStatus busy(&w(), "Exporting to HTML");
        KString error;
        ok = doc->exportHtml(FilePath::fromNative(path), error);
        if (!ok) showMessage(error.length() > 0 ? error.text() : "Failure exporting worksheet");
        break;
    }
    default: {
        type = kSaveWorksheet;
        if (!canReplace(path)) {
            showMessage("Unable to open the file.");
            return false;
        }
        const KViewOptions& viewOptions = w().viewSettings().rememberViewOptions();
        bool opened = true;
        int error = 0;
        {
            BusyStatus busy(&w(), "Saving worksheet");
            error = replace_file(path, [&](const std::string& temp) {
                KWorksheetWriter writer;
                if (!writer.open(temp)) {
                    opened = false;
                    return false;
                }
                const bool written = doc->writeWorksheet(writer, w().caret(), &viewOptions, true);
                return writer.close() && written;
            });
        }
        ok = error == 0;
        if (!ok) {
            showMessage(opened ? "Failure saving worksheet." : "Unable to open the file.");
            return false;
        }
        doc->modified = false;
        // The file now holds this worksheet whole: a later save over it has nothing to lose.
        doc->readIncomplete = false;
        break;
    }
    }
    // Only worksheets enter the recent list: an export is not a file the program opens again.
    if (ok && type == kSaveWorksheet)
        if (KMainFrameInterface* frame = KMainFrameInterface::current()) frame->addRecentFile(path.c_str());
    return ok;
}

bool KWindowFiles::askToSave() {
    WorksheetDocument* doc = w().document();
    if (!doc || !doc->modified || !isWorksheetKind(*doc)) return true;
    std::string text = std::string("The worksheet \"") + doc->title() +
                       "\" has been modified.\nDo you wish to save it before closing?";
    const int answer = askQuestion(text.c_str(), kStyleYesNoCancel);
    if (answer == kAnswerYes) return save();
    return answer == kAnswerNo;
}

// ---- another worksheet in the window ---------------------------------------------------------------

bool KWindowFiles::replaceDocument(std::unique_ptr<WorksheetDocument> document, std::unique_ptr<ElementPosition> position,
                                   const KViewOptions* options) {
    KCommandWindow& w = this->w();
    if (!document) {
        showMessage("Unable to locate document");
        return false;
    }
    if (!askToSave()) return false;
    if (w.document()) w.document()->walks().notifyClosing();
    KWindowRegistry* registry = w.registry();
    if (registry) registry->remove(&w.docWindow());
    // The position names an element of the new document; it must not outlive the check below.
    Element* target = position ? position->element() : nullptr;
    const int offset = position ? position->offset() : 0;
    position.reset();
    w.swapDocument(std::move(document));
    WorksheetDocument* shown = w.document();
    if (isWorksheetKind(*shown)) w.view()->setTitle(shown->title());
    if (registry) {
        const std::string path = shown->filePath();
        if (isWorksheetKind(*shown) && !path.empty())
            registry->add(&w.docWindow(), path, KWindowRegistry::kModeFile);
        else
            registry->add(&w.docWindow(), shown->title(),
                          shown->isHelpDocument() ? KWindowRegistry::kModeHelpTopic : 0);
    }
    shown->walks().notifyShown();
    w.viewSettings().setViewOptions(options);
    w.docWindow().scrollTo(ElementPoint{0, 0}, false);
    w.docWindow().afterScroll();
    w.relayoutAll();
    ViewCaret* c = w.caret();
    Element* root = shown->root();
    Element* stop = target ? target : (root ? firstCaretStop(*root) : nullptr);
    if (!stop && root) stop = root->lastChild() ? root->lastChild() : root;
    if (c && stop) {
        c->setPosition(stop, target ? offset : 0);
        c->scrollIntoView(false);
        c->notifyElement();
        c->show();
    }
    w.refreshCommands();
    w.docWindow().invalidate();
    if (w.docWindow().adaptor) w.docWindow().adaptor->toTop();
    w.docWindow().activate();
    if (w.docWindow().adaptor) w.docWindow().adaptor->documentChanged();
    return true;
}

bool KWindowFiles::openInWindow(const char* path) {
    if (!path) return false;
    std::unique_ptr<WorksheetDocument> document;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    loadWorksheet(path, document, mark, options, false, w().document() ? w().document()->host() : nullptr);
    // What the replacement does not take (a refusal, a cancelled save question) is freed here.
    return replaceDocument(std::move(document), std::move(mark), options.get());
}
