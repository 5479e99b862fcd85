#pragma once
// TextMarks: the marked part of a text run.  With the run's selection mark 2 the bytes
// start..end-1 of its text are marked; with mark 1 the whole text is, and the range says
// nothing.  Owned by value by its TextElement, whose text and mark it reads and sets; a copy of
// a run starts with nothing marked.
//
// Invariant (the run's invariant 1): 0 <= start <= end <= text length, both on character
// boundaries, after every operation of the run.  A change of the text made elsewhere (an undo,
// an edit through another position) is followed by clamp(), so that drawing the highlight,
// counting and writing the marked part never read past the text.

class TextElement;

class TextMarks {
public:
    explicit TextMarks(TextElement& run) : run_(run) {}
    TextMarks(const TextMarks&) = delete;
    TextMarks& operator=(const TextMarks&) = delete;

    int start() const { return start_; }
    int end() const { return end_; }
    // Marks bytes start..end-1 (clamped into the text and onto character boundaries, the ends
    // swapped when reversed) and sets the run's mark: 1 for the whole text, 2 for a part, 0 for
    // an empty range.
    void set(int start, int end);
    // The range as given, the run's mark left as it is (the caller sets it, or clamps).
    void place(int start, int end) {
        start_ = start;
        end_ = end;
    }
    // Keeps the range within the text (the invariant).
    void clamp();

private:
    TextElement& run_;
    int start_ = 0;
    int end_ = 0;
};
