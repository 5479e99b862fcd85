#pragma once
// TextPieces: a text run's parts on its paragraph's lines, one per line the run touches, rebuilt
// at every layout of the paragraph (and kept in step by the in-place edits that re-fit one piece
// instead of laying the paragraph out).  Ordered by their first byte.

#include <cstddef>
#include <memory>
#include <vector>

// One part of a run on one line of the paragraph.
struct TextPiece {
    int start = 0;        // byte offset of the piece's first character
    int length = 0;       // bytes; -1 up to the end of the text (the single piece of placeInLine)
    int lineIndex = -1;   // the paragraph's line and the slot of that line holding the piece
    int pieceIndex = -1;
};

// The list lives in a block of its own, made by the first piece: every run has the member, and
// most runs of a long worksheet are never laid out (an empty vector alone is three words).
class TextPieces {
public:
    TextPieces() = default;
    TextPieces(const TextPieces&) = delete;
    TextPieces& operator=(const TextPieces&) = delete;

    const std::vector<TextPiece>& list() const { return list_ ? *list_ : none(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return !list_ || list_->empty(); }
    TextPiece& operator[](std::size_t k) { return (*list_)[k]; }
    const TextPiece& operator[](std::size_t k) const { return (*list_)[k]; }
    const TextPiece& front() const { return list_->front(); }
    TextPiece& back() { return list_->back(); }
    const TextPiece& back() const { return list_->back(); }
    void push_back(const TextPiece& piece) {
        if (!list_) list_ = std::make_unique<std::vector<TextPiece>>();
        list_->push_back(piece);
    }
    // Keeps the block: a run laid out once is laid out again.
    void clear() {
        if (list_) list_->clear();
    }

    // The index of the piece holding the offset (the last one at the end; the first for an
    // offset before it); -1 without pieces.
    int indexAt(int offset) const;
    // Bytes of piece k of a text of textLength bytes: its length, or the rest of the text for
    // -1, never past the text's end.
    int length(int k, int textLength) const;

private:
    static const std::vector<TextPiece>& none() {
        static const std::vector<TextPiece> empty;
        return empty;
    }
    std::unique_ptr<std::vector<TextPiece>> list_;
};
