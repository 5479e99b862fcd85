#pragma once
// EditAction: the editing actions of a worksheet window, by the numbers the menu resources and
// the window's command table hold (a menu item names its action by this number, so the values
// are fixed).  The worksheet window runs each one as one undo step named after it
// (undo_action_name); the caret's elements answer the ones that act on them
// (Element::command).
//
// An action that no element at the caret takes does nothing and answers false.

#include <cstdint>

enum class EditAction : int {
    Enter = 0,
    InsertSubsection = 1,
    InsertSection = 2,
    SetFormat = 3,             // payload: the format request (FormatCommand)
    SetParagraphStyle = 4,     // payload: the style index
    InsertOleObject = 5,
    InsertMathObject = 6,
    InsertHyperlink = 7,
    Paste = 8,
    TypeText = 9,              // text: the typed characters
    TypeChar = 10,             // text: one typed character; consecutive ones share an undo step
    Delete = 11,               // payload: the delete request, or the child that asks its paragraph
    EditHyperlink = 12,
    SetTypeface = 13,
    SetTypesize = 14,
    DeleteParagraph = 15,
    EditMathObject = 16,       // payload: the chosen context-menu entry
    EditOleLinks = 17,
    InsertParagraph = 18,
    Cut = 19,
    Copy = 20,
    ExpandSection = 21,
    CollapseSection = 22,
    Split = 23,
    PasteAsKelvo = 24,
    ExportAsLatex = 25,
    InsertInput = 26,
    InsertText = 27,
    InsertGroup = 28,
    CopyExamples = 29,
    EditPlot = 30,
    Convert = 31,              // payload: the command id of the kind to convert to
    Undo = 32,
    Redo = 33,
    JoinSections = 34,
    SplitSection = 35,
    JoinGroups = 36,
    SplitGroup = 37,
    Execute = 38,
    RemoveOutput = 39,
    SetCharacterStyle = 40,    // payload: the style index
    Indent = 41,
    Outdent = 42,
    SelectAll = 43,
    CopyAsKelvoText = 44,
    ToggleInput = 45,
    InsertSpreadsheet = 46,
    CopyAsOpenMath = 47,
    MathEditorOperation = 48,  // payload: the math editor's command id, or a palette template
    ContextMenuTest = 49,
    SetSpreadsheetProperties = 50,
    SpreadsheetSnapToGrid = 51,
    EvaluateCell = 52,
    EvaluateSelection = 53,
    EvaluateSpreadsheet = 54,
    RejectInput = 55,
    ToggleSpreadsheetBorder = 56,
    SetRowHeight = 57,
    InsertRow = 58,
    DeleteRow = 59,
    SetColumnWidth = 60,
    InsertColumn = 61,
    DeleteColumn = 62,
    FillUp = 63,
    FillDown = 64,
    FillLeft = 65,
    FillRight = 66,
    FillDetailed = 67,
    InsertMath = 68,
    Insert2DPlot = 69,
    Insert3DPlot = 70,
    Idle = 71,                 // the window's idle call; makes a group in an empty worksheet
};

// The number of actions (codes 0..71); a number at or above it names no action.
constexpr int EDIT_ACTION_COUNT = 72;

// The action's number as the resources hold it.
constexpr int editActionCode(EditAction action) { return static_cast<int>(action); }

