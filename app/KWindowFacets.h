#pragma once
// The facets a worksheet window (KWorksheetWindow) hands its elements beside its ElementWindow
// (document/tree/ElementWindow.h): the frame's context bars and read-outs, following links,
// the spreadsheet drag and the native window an embedded control needs.  Each is a small
// class over the window, which it reaches as the KWindowHost every part of the window reaches it
// through; the window's element-window part owns them, so that none outlives the window it
// answers for.
//
// KElementMenuBar keeps which menu bar shows while an element (a plot) holds the caret: the
// bars facet gives the window's own bar back before another element's context bar shows.

#include <cstdint>
#include <string>

#include "document/elements/WindowEmbedding.h"
#include "document/tree/ElementWindow.h"

class Element;
class KInputContextBar;
class KWindowHost;

class KElementMenuBar {
public:
    explicit KElementMenuBar(KWindowHost& window) : w_(window) {}
    // The window's own id gives its own bar back; another id is the bar of the caret's element
    // while that element holds the caret.
    void set(MenuBarId id);
    // The bar the window shows now: an element's while its owner holds the caret, else its own.
    MenuBarId shown();
    // An element's bar whose owner no longer holds the caret gives way to the window's own.
    void dropLeft();
    // The element goes: its bar (if it owned the shown one) gives way to the window's own.
    void forgetOwner(const Element* element);

private:
    Element* caretElement() const;
    void apply(MenuBarId id);

    KWindowHost& w_;
    MenuBarId elementBar_ = kMenuBarUnset;   // kMenuBarUnset: the window's own bar shows
    const Element* barOwner_ = nullptr;   // compared only, never followed
};

class KWindowBars final : public WindowBars {
public:
    KWindowBars(KWindowHost& window, KElementMenuBar& menuBar) : w_(window), menuBar_(menuBar) {}
    void showContextBar(ContextBar bar, Element* owner) override;
    // The text bar's style box and buttons follow the styles at the caret of the active window.
    void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) override;
    void editInContextBar(const TextPosition* caret) override;
    // The plot context bars (1 and 3: coordinates; 2 and 4: the two angles) of the main frame.
    void showPlotCoordinates(const char* text) override;
    void showPlotAngles(int first, int second) override;
    void showExpressionBar(const ExpressionBarState& state) override;
    bool expressionBarText(std::string& out) override;
    void focusApplicationWindow() override;
    // The cell input line of context bar 7.
    bool sheetInputText(std::string& out) override;
    void setSheetInputText(const std::string& text) override;

private:
    KInputContextBar* sheetInputBar();

    KWindowHost& w_;
    KElementMenuBar& menuBar_;
};

class KWindowLinks final : public WindowLinks {
public:
    explicit KWindowLinks(KWindowHost& window) : w_(window) {}
    bool hasKernelConnection() const override;
    void addToHelpHistory(const char* title) override;
    ElementWindow* bringOpenWindowForward(int mode, const char* name) override;
    bool openWorksheet(const char* path, bool newWindow) override;
    ElementWindow* activeWorksheetWindow() override;
    bool gotoBookmark(const char* name) override;
    void showLinkPopup(ElementPoint anchor, const char* text) override;

private:
    KWindowHost& w_;
};

// A spreadsheet's block dragged through the window's drag start and dropped through its drop.
class KWindowDrag final : public WindowDrag {
public:
    explicit KWindowDrag(KWindowHost& window) : w_(window) {}
    bool startDrag(bool copy) override;
    WorksheetFragment* dragData() override;
    void bringToTop() override;
    bool dropAt(int x, int y, int clicks) override;

private:
    KWindowHost& w_;
};

// The spreadsheet's requests: the grid's parent, the sheet colour, the caret state after a
// press on the grid, the press handed on; an OLE object's parent handle.
class KWindowEmbedding final : public WindowEmbedding {
public:
    explicit KWindowEmbedding(KWindowHost& window) : w_(window) {}
    void* nativeHandle() override;
    Window* guiWindow() override;
    bool backgroundColour(std::uint32_t& rgb) override;
    void refreshCaretState() override;
    void leftPressAt(int x, int y) override;
    void rightPressAt(int x, int y) override;

private:
    KWindowHost& w_;
};
