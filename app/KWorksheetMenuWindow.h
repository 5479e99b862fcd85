#pragma once
// KWorksheetMenuWindow: the active worksheet window as the menu rules see it (KMenuWindow).
// The main frame keeps one and points it at the active worksheet window before each question;
// every answer comes from that window, its document, caret and selection:
//   Undo, Redo          the document's undo history;
//   Cut, Copy           marked material, or with nothing marked the element at the caret
//                       (copied whole); Cut only in a document that is not read-only;
//   Paste               the window's own test of the clipboard;
//   Delete Paragraph    nothing marked, an editable document, and a paragraph, execution group
//                       or section (not the worksheet itself) around the caret;
//   input mode          0 without an editable caret element, 1 with the caret in a Kelvo input
//                       or a typeset input, 2 elsewhere (Toggle Input then makes an input);
//   display choices     the document's kernel settings (plot device, output notation, assumed
//                       variables), the options' plot print resolution and the window's zoom;
//   selection           the root's mark state: something is marked;
//   spreadsheet         the sheet at the caret answers the Spreadsheet and Fill menus.
// A help document's window is a help window.
//
// Owns nothing; the window is borrowed and must outlive the questions asked through it.

#include <memory>
#include <string>

#include "app/KMenuRules.h"

class KWorksheetWindow;

class KWorksheetMenuWindow : public KMenuWindow {
public:
    KWorksheetMenuWindow();
    ~KWorksheetMenuWindow() override;
    void attach(KWorksheetWindow* window) { window_ = window; }
    KWorksheetWindow* window() const { return window_; }

    bool isHelpWindow() const override;
    bool isReadOnly() const override;
    Document* document() const override;
    ViewCaret* caret() const override;
    bool canUndo() override;
    bool canRedo() override;
    bool canDeleteParagraph() override;
    bool canCutCopy(bool asText, bool cut) override;
    bool canPaste(bool asText) override;
    int inputMode() override;
    int displayChoice(int popupFirstItem) override;
    std::string contextTopic() override;
    bool hasSelection() override;
    bool hasExamples() override;
    Element* currentElement() override;
    Element* currentParagraphElement() override;
    KMenuSpreadsheet* spreadsheet() override;

private:
    class SheetAnswers;
    KWorksheetWindow* window_ = nullptr;
    std::unique_ptr<SheetAnswers> sheetAnswers_;
};
