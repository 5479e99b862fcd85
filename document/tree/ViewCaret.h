#pragma once
// ViewCaret: the caret of a worksheet window.  A TextPosition with the window's text cursor,
// a hide counter and a busy flag.
//
// Hide counter: starts at 1 (a new caret is hidden); every hide raises it, every show lowers
// it (not below 0); the caret is visible only at 0, so n hides need n shows.
// Busy flag: set while the caret repaints the window; a busy caret leaves the text cursor and
// the own-drawn caret alone (only the counter moves).
//
// hide and show move the counter; hideAndForgetOwnCaret hides and forgets that the element
// drew its own caret (the element is about to draw over it).
// Column: the horizontal moves (left, right, by word, line start and end, the step back of
// Backspace) set `column` to the caret's x; the vertical moves and the others keep it.
//
// Owns its text cursor (made by the window); the window is borrowed and outlives the caret.

#include <memory>

#include "document/tree/EditCommand.h"
#include "document/tree/ElementPosition.h"

class ViewCaret : public TextPosition {
public:
    ViewCaret(ElementDocument* document, ElementWindow* window);
    ~ViewCaret() override;
    ViewCaret(const ViewCaret&) = delete;
    ViewCaret& operator=(const ViewCaret&) = delete;

    bool captureCaret(CaretHandle& handle, bool byPath) override;
    void restoreFromCaret(CaretHandle& handle) override;

    void hide();
    void show();
    void hideAndForgetOwnCaret();
    // A caret move (CaretMove): the document's own moves first, then the element's.
    void moveBy(int move);
    void moveByAndShow(int move);
    void moveToPoint(int x, int y);
    void scrollIntoView(bool centre);
    void notifyElement();
    void refreshWindow();
    // Offers the command to the caret's element and then to each ancestor in turn; true once
    // one took it.
    bool dispatchCommand(const EditCommand& command);

    int hideCount() const { return hideCount_; }
    bool busy = false;
    bool ownDrawn = false;   // the element has drawn its own caret
    ElementWindow* window() const { return window_; }

private:
    ElementWindow* window_;
    std::unique_ptr<TextCursor> cursor_;
    int hideCount_ = 1;
};
