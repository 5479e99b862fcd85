#pragma once
// TextPieces: a text run's parts on its paragraph's lines, one per line the run touches, rebuilt
// at every layout of the paragraph (and kept in step by the in-place edits that re-fit one piece
// instead of laying the paragraph out).  Ordered by their first byte.

#include <cstddef>
#include <vector>

// One part of a run on one line of the paragraph.
struct TextPiece {
    int start = 0;        // byte offset of the piece's first character
    int length = 0;       // bytes; -1 up to the end of the text (the single piece of placeInLine)
    int lineIndex = -1;   // the paragraph's line and the slot of that line holding the piece
    int pieceIndex = -1;
};

class TextPieces {
public:
    const std::vector<TextPiece>& list() const { return list_; }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    TextPiece& operator[](std::size_t k) { return list_[k]; }
    const TextPiece& operator[](std::size_t k) const { return list_[k]; }
    const TextPiece& front() const { return list_.front(); }
    TextPiece& back() { return list_.back(); }
    const TextPiece& back() const { return list_.back(); }
    void push_back(const TextPiece& piece) { list_.push_back(piece); }
    void clear() { list_.clear(); }

    // The index of the piece holding the offset (the last one at the end; the first for an
    // offset before it); -1 without pieces.
    int indexAt(int offset) const;
    // Bytes of piece k of a text of textLength bytes: its length, or the rest of the text for
    // -1, never past the text's end.
    int length(int k, int textLength) const;

private:
    std::vector<TextPiece> list_;
};
