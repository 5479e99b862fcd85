#pragma once
// KWindowFiles: the files of one worksheet window: Save, Save As with its five file types, the
// writer of each type, the save question of a modified worksheet, and another worksheet (a file
// or a document made elsewhere) shown in the window in place of its own.
//
// Ownership: the window's command part owns its file part, which holds nothing but the window's
// reference (KCommandWindow) and reaches the document, view and registry through it.

#include <memory>
#include <string>

class ElementPosition;
class KViewOptions;
class KCommandWindow;
class WorksheetDocument;

class KWindowFiles {
public:
    // Question boxes: styles, answers.
    static constexpr int kStyleYesNo = 4160;
    static constexpr int kStyleYesNoCancel = 4224;
    static constexpr int kAnswerYes = 2;
    static constexpr int kAnswerNo = 3;

    // Save types: 1 worksheet, 2 LaTeX, 3 Kelvo text (wrapped at 70), 4 plain text, 5 HTML.
    enum SaveType : int { kSaveWorksheet = 1, kSaveLatex = 2, kSaveKelvoText = 3, kSaveText = 4, kSaveHtml = 5 };

    explicit KWindowFiles(KCommandWindow& window) : w_(window) {}
    KWindowFiles(const KWindowFiles&) = delete;
    KWindowFiles& operator=(const KWindowFiles&) = delete;

    // Writes a worksheet with a file name back to it; asks for a name otherwise (and for a help
    // document, which then becomes an ordinary worksheet).  When the file changed on disk since
    // the worksheet read or saved it, asks first whether to replace it (No writes nothing).
    bool save();
    // Asks for a file name and a type (the chosen filter decides) and writes the file; false
    // when cancelled or when writing failed.
    bool saveAs(int type);
    // The type of a save dialog's filter name; a name of no type says "Unknown file type:
    // saving as text" and gives plain text.
    static int saveTypeOfFilter(const std::string& filter);
    // Writes the document to the path as that type.  Worksheets, text and LaTeX replace the
    // file through a temporary, so that a failure leaves the old file as it was.
    bool writeFile(const std::string& path, int type);
    // The modified worksheet's save question: true to go on (saved, or No), false for Cancel or
    // a failed save.
    bool askToSave();

    // Shows another document in the window (a link that opens a worksheet in place): the old
    // one's save question (Cancel keeps it), then the new document with the caret at the
    // position (the start when null) and the view options (switches off, 100 % when null).
    // False, with "Unable to locate document", without a document; what is not taken is freed.
    bool replaceDocument(std::unique_ptr<WorksheetDocument> document, std::unique_ptr<ElementPosition> position,
                         const KViewOptions* options);
    // Loads the worksheet file and shows it in the window.
    bool openInWindow(const char* path);

private:
    // The window the part works for.
    KCommandWindow& w() const;

    KCommandWindow& w_;
};
