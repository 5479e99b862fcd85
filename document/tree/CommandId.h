#pragma once
// CommandId: the ids of the menu items, tool-bar buttons, palette entries and context-bar
// controls, by the numbers the program's resources (app/wkelvo.res) give them.  One name per
// id, for the main frame (KMainFrame::frame_command), the worksheet window's commands
// (KWindowCommands::dispatch), the menu rules (KMenuRules) and the dialogs; the element
// classes read the few that travel with an editing action (a format request, the kind a
// conversion makes, the palette's template) and the plot commands their menus and context bars
// carry.  Ids that stand for a range (zoom, bookmarks, recent files) name their ends.

#include <cstdint>

#include "document/styles/ZoomStep.h"
#include "typeset/mathedit/EditorCommand.h"

enum class CommandId : int {
    None = 0,

    // Popup items (a popup's id is its menu resource's).
    FileMenu = 1100,
    EditMenu = 1150,
    ViewMenu = 1200,
    PaletteMenu = 1240,
    FormatMenu = 1250,
    OptionsMenu = 1300,
    WindowMenu = 1350,
    HelpMenu = 1400,
    ZoomMenu = 1800,
    BookmarkMenu = 1900,
    ConvertMenu = 2550,
    SplitOrJoinMenu = 2600,
    ExecuteMenu = 2650,
    RemoveOutputMenu = 2700,
    ExportMenu = 2750,
    InsertParagraphMenu = 2800,
    InsertGroupMenu = 2850,
    SpreadsheetMenu = 3100,

    // File menu (1100).
    New = 1101,
    Open = 1102,
    Save = 1103,
    SaveAs = 1104,
    Close = 1105,
    Print = 1106,
    PrintPreview = 1107,
    PrinterSetup = 1108,
    Exit = 1109,
    SaveSettings = 1110,
    AutoSaveSettings = 1111,
    RecentFileFirst = 1140,   // the recent files, the newest first
    RecentFileLast = 1143,

    // Edit menu (1150).
    Undo = 1151,
    Redo = 1152,
    Cut = 1153,
    Copy = 1154,
    Paste = 1155,
    InsertOleObject = 1157,
    ShowOleObjects = 1159,
    EditOleLinks = 1160,
    ToggleInputMode = 1161,
    CopyExamples = 1162,
    PasteKelvoText = 1163,
    SelectAll = 1166,
    Find = 1167,
    CopyAsKelvoText = 1168,

    // View menu (1200).
    ToolBar = 1201,
    StatusLine = 1202,
    ContextBar = 1203,
    ExpandAllSections = 1204,
    CollapseAllSections = 1205,
    ShowInvisibles = 1209,
    ShowSectionRanges = 1210,
    ShowGroupRanges = 1211,
    SymbolPalette = 1241,
    ExpressionPalette = 1242,
    MatrixPalette = 1243,

    // Format menu (1250).
    Italic = 1251,
    Bold = 1252,
    Underline = 1253,
    StyleManager = 1255,
    ParagraphFormat = 1256,
    CharacterFormat = 1257,
    LeftJustify = 1258,
    RightJustify = 1259,
    Center = 1260,
    Bullet = 1261,
    SpareAttribute = 1254,   // the format menu's check item of the character style's spare attribute
    Indent = 1262,
    Outdent = 1263,

    // Options menu (1300).
    ReplaceOutput = 1301,
    InsertMode = 1302,

    // Window menu (1350).
    Cascade = 1351,
    Tile = 1352,
    TileHorizontal = 1353,
    TileVertical = 1354,
    ArrangeIcons = 1355,
    CloseAll = 1356,
    CloseAllHelp = 1357,
    FitWindow = 1358,

    // Help menu (1400).
    Introduction = 1401,
    UsingHelp = 1402,
    About = 1403,
    BalloonHelp = 1404,
    SaveToDatabase = 1406,
    RemoveTopic = 1407,
    HelpOnContext = 1408,
    UsingHelpItem = 1409,      // the Help menu's own "Using Help" item
    IntroductionItem = 1410,   // the Help menu's own "Introduction" item
    WhatsNew = 1411,
    NewUserTour = 1412,

    // The context menu of a one-line input (also a two-dimensional one's), and its items, also
    // the input bar's tools.
    InputContextMenu = 1550,
    ContextStandardMath = 1551,   // convert to two-dimensional input
    ContextKelvoInput = 1552,     // toggle active and inert
    ContextRepair = 1553,         // repair the syntax
    ContextEvaluate = 1554,

    // Insert menu (1600).
    InsertSection = 1601,
    InsertSubsection = 1602,
    InsertMathInput = 1604,
    InsertHyperlink = 1605,
    InsertGroupBefore = 1606,
    InsertMath = 1607,
    InsertSpreadsheet = 1609,

    // Help browser (1650).
    TopicSearch = 1651,
    FullTextSearch = 1653,
    History = 1654,
    PreviousTopic = 1655,
    NextTopic = 1656,
    ParentTopic = 1657,
    HistoryBack = 1658,
    HistoryForward = 1659,

    // Zoom (1800): the zoom steps 50 % to 400 %, by the names of the view options that store
    // them (document/styles/ZoomStep.h).
    ZoomFirst = ZOOM_50,
    Zoom100 = ZOOM_100,
    ZoomLast = ZOOM_400,
    // The context menus of hyperlinks (1850) and image maps (1851), and their items.
    HyperlinkContextMenu = 1850,
    ImageMapContextMenu = 1851,
    LinkProperties = 1852,
    // Follow link in place: the one context-menu item that runs without an undo step (the
    // worksheet it opens may take the old one's place, and its history with it).
    FollowLink = 1853,
    OpenLink = 1854,          // follow the link in a new window
    ShowLinkTargets = 1855,   // show or hide an image map's regions

    // Bookmarks (1900): the dialog, then one id per bookmark.
    EditBookmark = 1901,
    BookmarkFirst = 1902,
    BookmarkLast = 2396,

    // Context bar and tool bar (2500).
    FontName = 2502,
    FontSize = 2503,
    Interrupt = 2504,
    KelvoInput = 2505,
    TextInput = 2506,
    DeleteParagraph = 2507,
    FindNext = 2508,
    FindPrevious = 2509,
    ParagraphStyle = 2510,
    CharacterStyle = 2511,
    // Queries the menu rules ask the active window (the answer comes back in the command).
    QueryWordAtCaret = 2512,
    InputTypeQuery = 2513,        // 1 an active input at the caret, 2 another element, 0 none
    OutputNotationQuery = 2514,   // the checked output-notation item
    AssumedQuery = 2515,          // the checked assumed-variable item
    PlotDeviceQuery = 2516,       // the checked plot-device item
    QueryFirst = 2512,
    QueryLast = 2516,
    ConvertToHyperlink = 2551,
    ConvertToMath = 2552,
    ConvertToInput = 2553,
    SplitSection = 2601,
    JoinSections = 2602,
    SplitGroup = 2603,
    JoinGroups = 2604,
    ExecuteSelection = 2651,
    ExecuteWorksheet = 2652,
    RemoveOutputSelection = 2701,
    RemoveOutputWorksheet = 2702,
    ExportText = 2751,
    ExportLatex = 2752,
    ExportKelvoText = 2753,
    ExportHtml = 2754,
    InsertParagraphBefore = 2801,
    InsertParagraphAfter = 2802,
    Insert2DPlot = 2811,
    Insert3DPlot = 2812,
    InsertGroupBeforeCaret = 2851,
    InsertGroupAfterCaret = 2852,
    PlotsInline = 2901,
    PlotsInWindow = 2902,
    OutputKelvoNotation = 2951,
    OutputCharacterNotation = 2952,
    OutputTypeset = 2953,
    OutputEditableMath = 2954,
    AssumedPlain = 3001,
    AssumedTildes = 3002,
    AssumedPhrase = 3003,
    // The context menu of math results (3050): its Copy item; the kernel's entries follow.
    MathResultMenu = 3050,
    CopyPlot = 3051,

    // Spreadsheet (3100).
    // The spreadsheet menu's items run from SpreadsheetBorder to SpreadsheetResizeToGrid.
    SpreadsheetBorder = 3102,
    SpreadsheetProperties = 3105,
    SpreadsheetBlockValue = 3106,   // needs a block value
    SpreadsheetResizeToGrid = 3107,
    SpreadsheetRejectInput = 3108,
    EvaluateCell = 3151,
    EvaluateSelection = 3152,
    EvaluateSpreadsheet = 3153,
    RowHeight = 3251,
    InsertRow = 3252,
    DeleteRow = 3253,
    ColumnWidth = 3301,
    InsertColumn = 3302,
    DeleteColumn = 3303,
    FillUp = 3351,
    FillDown = 3352,
    FillLeft = 3353,
    FillRight = 3354,
    FillDetailed = 3355,

    // Math editor and palettes (4000): the math editor's own commands, by its names
    // (typeset/mathedit/EditorCommand.h), and the Enter between them.
    MathEditorFirst = EDIT_UNDO,
    MathEditorReplace = EDIT_REPLACE_TEXT,   // the expression bar's field replaces the selected expression
    MathEditorCancel = EDIT_NOTHING,         // the expression bar's field is left unchanged
    MathEditorLast = EDIT_NOTHING,
    MathEditorEnter = 4008,
    MathEditorOperation = EDIT_GLOBAL_REPLACE,   // the expression bar's replace-all
    // A pending field text applied (also when the field loses the focus).
    MathEditorAlt = EDIT_REPLACE_TEXT2,
    PaletteTemplate = EDIT_TEMPLATE,

    // Input display (4800) and plot printing (4850).
    InputKelvoNotation = 4801,
    InputStandardMath = 4802,
    PlotDpiHigh = 4851,
    PlotDpiNormal = 4852,
    PlotDpiDraft = 4853,

    // The Animation popups of the 2-D and 3-D plot menu bars.
    PlotAnimationMenu2D = 13000,
    PlotAnimationMenu3D = 18500,

    // Plot animation: the animation context bars' buttons and the Animation popups' items.  Each
    // toggle has a button per state and one menu item; any of the three runs it.
    AnimationPlay = 19510,         // the play button
    AnimationStop = 19520,         // the stop button
    AnimationPlayStop = 19530,     // the menu item: play, or stop while playing
    AnimationNext = 19540,         // the next frame
    AnimationForward = 19550,      // the forward button
    AnimationBackward = 19560,     // the backward button
    AnimationDirection = 19570,    // the menu item: the other direction
    AnimationFaster = 19580,
    AnimationSlower = 19590,
    AnimationSingle = 19600,       // the single-cycle button
    AnimationContinuous = 19610,   // the continuous-cycle button
    AnimationCycle = 19620,        // the menu item: the other cycle mode

    // The plot bar's viewing angles.
    PlotAngles = 21500,
    // The plot context menu's Redraw item, and the tool that toggles constrained scaling.
    PlotRedraw = 22500,
    PlotScalingToggle = 23500,

    // The context menus of the 2-D and 3-D plots.
    PlotContextMenu2D = 23510,
    PlotContextMenu3D = 23520,
};

// A command as a menu or tool-box item: the platform's menus and tool boxes number their items
// with 16 bits, and a plot menu's items carry the plot's own ids (PlotMenuItem.h).
constexpr std::uint16_t itemOf(CommandId id) { return static_cast<std::uint16_t>(id); }
// The command of a menu item, a tool-box button or a stored setting: the number unchanged, also
// one no name above stands for (a recent file, a plot menu's item), which the dispatchers pass
// on or leave alone.
constexpr CommandId commandOfItem(int item) { return static_cast<CommandId>(item); }

// Ranges of ids (zoom, bookmarks, the notation and assumed-variable items, rows, columns, fill):
// whether an id lies in first..last, its place counted from first, and the id at a place.
constexpr bool inRange(CommandId id, CommandId first, CommandId last) {
    return static_cast<int>(id) >= static_cast<int>(first) && static_cast<int>(id) <= static_cast<int>(last);
}
constexpr int offsetIn(CommandId id, CommandId first) { return static_cast<int>(id) - static_cast<int>(first); }
constexpr CommandId commandAt(CommandId first, int offset) {
    return static_cast<CommandId>(static_cast<int>(first) + offset);
}
