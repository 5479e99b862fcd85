#pragma once
// KWindowFiles: the files of one worksheet window: Save, Save As with its five file types, the
// writer of each type and the save question of a modified worksheet.
//
// Ownership: the window owns its file part, which holds nothing but the window's reference and
// reaches the document, view and registry through the window's public calls.

#include <string>

class KWorksheetWindow;

class KWindowFiles {
public:
    // Question boxes: styles, answers.
    static constexpr int kStyleYesNo = 4160;
    static constexpr int kStyleYesNoCancel = 4224;
    static constexpr int kAnswerYes = 2;
    static constexpr int kAnswerNo = 3;

    // Save types: 1 worksheet, 2 LaTeX, 3 Kelvo text (wrapped at 70), 4 plain text, 5 HTML.
    enum SaveType : int { kSaveWorksheet = 1, kSaveLatex = 2, kSaveKelvoText = 3, kSaveText = 4, kSaveHtml = 5 };

    explicit KWindowFiles(KWorksheetWindow& window) : w_(window) {}
    KWindowFiles(const KWindowFiles&) = delete;
    KWindowFiles& operator=(const KWindowFiles&) = delete;

    // Writes a worksheet with a file name back to it; asks for a name otherwise (and for a help
    // document, which then becomes an ordinary worksheet).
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

private:
    KWorksheetWindow& w_;
};
