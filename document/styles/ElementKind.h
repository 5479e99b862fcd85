#pragma once
// ElementKind: the kinds of the worksheet's elements (the value of Element::elementKind), the
// one list the tag table, the element classes and the per-kind tables share, and the questions
// asked of a kind in more than one place.  A new element class adds its kind here by name and
// its tag to the tag table (WorksheetTagTable.cpp), and answers the kind from elementKind.

// Kinds run 0..28; tables indexed by kind have ELEMENT_KIND_COUNT entries.
constexpr int ELEMENT_KIND_COUNT = 29;

// The element kinds, by the numbers the tag table and the per-kind tables use (the tag of
// each kind is in document/styles/WorksheetTagTable.cpp).  Kinds 4, 17 and 27 belong to no
// class; 28 is the context-menu entry a plot class keeps for its 3-D form.
enum ElementKindCode : int {
    KIND_NONE = 0,               // the bases without a kind of their own
    KIND_SECTION = 1,            // SECT
    KIND_PARAGRAPH = 2,          // PARA
    KIND_CONTAINER = 3,          // container levels, no record of their own
    KIND_UNUSED_4 = 4,
    KIND_TEXT = 5,               // TEXT
    KIND_INPUT_TEXT = 6,         // KLVTEXT, one-line input
    KIND_HYPERLINK = 7,          // HYPERLNK
    KIND_BUTTON = 8,             // BTN
    KIND_MATH = 9,               // XPPMATH
    KIND_EXPRESSION_EDIT = 10,   // XPPEDIT
    KIND_OLE = 11,               // OLE
    KIND_METAFILE = 12,          // METAFILE
    KIND_BITMAP = 13,            // BITMAP
    KIND_GROUP = 14,             // EXCHG, execution and session groups
    KIND_OLD_REGION = 15,        // SCP_R: a tag number only, no class
    KIND_INLINE_PLOT = 16,       // INLPLOT
    KIND_UNUSED_17 = 17,
    KIND_SPREADSHEET = 18,       // SPREADSHEET
    KIND_NAMED_MATH = 19,        // R5MATHOBJ
    KIND_GL_PLOT_2D = 20,        // GLPLOT2D, drawn through the 3-D plot library
    KIND_GL_PLOT_3D = 21,        // GLPLOT3D
    KIND_SMART_PLOT_2D = 22,     // NEWSMARTPLOT2D
    KIND_SMART_PLOT_3D = 23,     // NEWSMARTPLOT3D
    KIND_PLACEHOLDER = 24,       // the placeholder that ends an empty worksheet, no record
    KIND_BLOCK_OUTPUT = 25,      // a block output a group holds without a paragraph around it
    KIND_PICTURE = 26,           // IMAGEMAP
    KIND_UNUSED_27 = 27,
    KIND_PLOT_3D_MENU = 28,      // the context-menu entry of a plot's 3-D form
};

// The questions asked of kinds in more than one place.
// A plot region of its own (the GL and smart plot regions).
constexpr bool isPlotKind(int kind) { return kind >= KIND_GL_PLOT_2D && kind <= KIND_SMART_PLOT_3D; }
// Kinds the caret's element may be copied alone, without a marked selection: a spreadsheet or
// a plot region.
constexpr bool isCopiedAlone(int kind) { return kind == KIND_SPREADSHEET || isPlotKind(kind); }
// The plots an execution group makes for plot output (the inline plot and the GL plot
// regions): their size is remembered when the output is cleared, for the next plot the group
// makes, and the LaTeX export writes them outside the text-output environment.
constexpr bool isPlotOutputKind(int kind) {
    return kind == KIND_INLINE_PLOT || kind == KIND_GL_PLOT_2D || kind == KIND_GL_PLOT_3D;
}
// Output an execution group holds without a paragraph around it, and empties instead of
// removing when its output is cleared.
constexpr bool isBlockOutputKind(int kind) { return kind == KIND_BLOCK_OUTPUT; }

