#pragma once
// ParagraphEditing: the editing commands a paragraph takes after the child at the caret has
// refused them (Enter, section insertion, paragraph formats and styles, typing at paragraph
// level, deletion across children and paragraphs, Delete Paragraph).  It works on the paragraph
// through its public operations, for one command at a time; it keeps nothing of its own.

class Element;
class ParagraphElement;
struct EditCommand;
struct FormatCommand;

class ParagraphEditing {
public:
    explicit ParagraphEditing(ParagraphElement& paragraph) : paragraph_(paragraph) {}

    // The command done (true), or false for one the paragraph does not take.
    bool command(const EditCommand& command);
    // An empty paragraph gets an empty input (when the model starts with active input) or an
    // empty text run.
    static void fillIfEmpty(ParagraphElement& paragraph, const ParagraphElement& model);

private:
    bool enter();
    bool insertSection(bool subsection);
    bool setFormat(const FormatCommand& format);
    // Delete and Backspace at a child's edge: inside the paragraph they act on the neighbour
    // child; at the paragraph's edge they join it with the sibling paragraph when the two may
    // be joined (joinsWith), the first of the two keeping its prompt and style.
    bool deleteWithBuffer(bool backward, Element* child);

    ParagraphElement& paragraph_;
};
