// The menu and command-state rules of the main frame (interfaces in KMenuRules.h).
//
// updateMenu's table, by the id of the popup's first item ("active": a worksheet window exists):
//
// | first item            | popup            | rule                                                  |
// |-----------------------|------------------|-------------------------------------------------------|
// | New                   | File             | Save, Save As, Print Preview, Printer Setup, Export   |
// |                       |                  | enabled when active                                   |
// | Undo                  | Edit             | updateEditMenu                                        |
// | ToolBar               | View             | the section, range, zoom and bookmark items enabled   |
// |                       |                  | when active; the three bars ticked from the settings  |
// | SymbolPalette         | Palettes         | each palette checked while it is visible              |
// | IntroductionItem      | Help             | Help on Context's text from the context topic; Save to|
// |                       |                  | Database, Remove Topic enabled when active            |
// | EditBookmark          | Bookmarks        | one item per bookmark, BookmarkFirst onwards          |
// | TextInput, InsertMath | Insert           | the insert items enabled without a selection          |
// | SplitGroup            | Split or Join    | Split Section, Split Group without a selection        |
// | ExecuteSelection      | Execute          | Selection with a selection                            |
// | RemoveOutputSelection | Remove Output    | From Selection with a selection                       |
// | PlotsInline,          | display popups   | all enabled unless the choice is -1; the choice       |
// | OutputKelvoNotation,  |                  | checked                                               |
// | AssumedPlain          |                  |                                                       |
// | PlotDpiHigh           | print resolution | all enabled; the window's choice checked              |
// | ZoomFirst             | zoom factor      | all enabled when active; the window's zoom checked    |
// | InputKelvoNotation    | input display    | both enabled; checked from "Typeset Input"            |
// | Italic, StyleManager, | Format           | updateFormatMenu                                      |
// | LeftJustify           |                  |                                                       |
// | EvaluateSelection     | spreadsheet      | updateSpreadsheetMenu                                 |
// | FillDown              | fill             | each item enabled when the spreadsheet can fill so    |
//
// The Insert, Split or Join, Execute and Remove Output items act on the window's document:
// without a window none of them can act, so they are disabled then.
#include "app/KMenuRules.h"

#include <initializer_list>
#include <new>

#include "document/edit/BookmarkIndex.h"
#include "document/edit/Document.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/object/OleElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/CommandId.h"
#include "document/tree/Element.h"
#include "document/tree/ViewCaret.h"
#include "options/KOptions.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"
#include "util/errjump.h"
#include "util/mem.h"
#include "util/messages.h"
#include "document/tree/MenuBarId.h"

KMenuSpreadsheet::~KMenuSpreadsheet() = default;
KMenuWindow::~KMenuWindow() = default;
KMenuTextBar::~KMenuTextBar() = default;
KMenuFrame::~KMenuFrame() = default;

namespace {

using C = CommandId;
// Command ids whose state updateCommandState(None) brings up to date, in this order.
constexpr C kCommandStateIds[] = {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::Indent, C::Outdent};

void enable(Menu* popup, std::initializer_list<C> ids, bool on) {
    for (C id : ids) popup->enableItem(itemOf(id), on);
}

int kindOf(const Element* e) { return e ? e->elementKind() : 0; }

// The paragraph style of a paragraph, or of the paragraph an inline element sits in, or null.
const ParaStyle* paraStyleOf(Element* e) {
    if (e && e->elementKind() != KIND_PARAGRAPH && e->traits().flowsInline) e = e->parent();
    if (!e || e->elementKind() != KIND_PARAGRAPH) return nullptr;
    auto* paragraph = dynamic_cast<ParagraphElement*>(e);
    return paragraph ? paragraph->paraStyle() : nullptr;
}

// The character style of a text or math element, or null for other elements.  A text run
// without a style of its own (-1) and a math element show in their paragraph's character
// style.
const CharStyle* charStyleOf(Element* e, StyleSet* styles) {
    const int kind = kindOf(e);
    if (kind != KIND_TEXT && kind != KIND_MATH && kind != KIND_EXPRESSION_EDIT) return nullptr;
    auto* text = kind == KIND_TEXT ? dynamic_cast<TextElement*>(e) : nullptr;
    const int index = text ? text->styleIndex() : -1;
    if (index >= 0) return styles ? styles->charStyle(index) : nullptr;
    const ParaStyle* paragraph = paraStyleOf(e);
    return paragraph ? &paragraph->charPart : nullptr;
}

// Clears the busy flag that the pass set, whichever way the pass ends.
class CaretBusyScope {
public:
    explicit CaretBusyScope(ViewCaret* caret) : caret_(caret && !caret->busy ? caret : nullptr) {
        if (caret_) caret_->busy = true;
    }
    ~CaretBusyScope() {
        if (caret_) caret_->refreshWindow();
    }
    CaretBusyScope(const CaretBusyScope&) = delete;
    CaretBusyScope& operator=(const CaretBusyScope&) = delete;

private:
    ViewCaret* caret_;
};

}  // namespace

// ---- tests ------------------------------------------------------------------------------------

bool KMenuRules::canUndo() {
    KMenuWindow* w = frame_.activeWindow();
    return w && w->canUndo();
}

bool KMenuRules::canRedo() {
    KMenuWindow* w = frame_.activeWindow();
    return w && w->canRedo();
}

bool KMenuRules::canDeleteParagraph() {
    KMenuWindow* w = frame_.activeWindow();
    return w && w->canDeleteParagraph();
}

bool KMenuRules::canCutCopy(bool asText, bool cut) {
    if (!asText && frame_.contextBarFieldHasFocus()) return true;
    KMenuWindow* w = frame_.activeWindow();
    return w && w->canCutCopy(asText, cut);
}

bool KMenuRules::canPaste(bool asText) {
    if (frame_.contextBarFieldHasFocus()) return !asText && frame_.clipboardHasText();
    KMenuWindow* w = frame_.activeWindow();
    return w && w->canPaste(asText);
}

// ---- command states ---------------------------------------------------------------------------

bool KMenuRules::commandState(C id, bool old) {
    switch (id) {
    case C::Undo: return canUndo();
    case C::Redo: return canRedo();
    case C::Cut:
    case C::Copy: return canCutCopy(false, id == C::Cut);
    case C::Paste: return canPaste(false);
    case C::Indent:
    case C::Outdent: {
        KMenuWindow* w = frame_.activeWindow();
        Element* e = w ? w->currentParagraphElement() : nullptr;
        return e && e->elementKind() != KIND_PLACEHOLDER;
    }
    default: return old;
    }
}

bool KMenuRules::updateCommandState(C id) {
    if (id == C::None) {
        bool any = false;
        for (C each : kCommandStateIds) any = updateCommandState(each) || any;
        return any;
    }
    ToolBox* box = frame_.toolBox();
    if (!box) return false;
    Menu* bar = frame_.menuBar();
    Menu* popup = bar ? bar->getPopupMenu(itemOf(id == C::Indent || id == C::Outdent ? C::FormatMenu : C::EditMenu)) : nullptr;
    const uint16_t item = itemOf(id);
    const bool old = box->isItemEnabled(item);
    const bool now = commandState(id, old);
    if (popup) {
        popup->enableItem(item, now);
        if (id == C::Cut || id == C::Copy) popup->enableItem(itemOf(C::CopyAsKelvoText), canCutCopy(true, false));
        if (id == C::Paste) popup->enableItem(itemOf(C::PasteKelvoText), canPaste(true));
    }
    if (now != old) box->enableItem(item, now);
    return true;
}

void KMenuRules::refreshContextBarState() {
    KMenuWindow* w = frame_.activeWindow();
    frame_.enableContextBar(w && !w->isHelpWindow() && !w->isReadOnly());
}

long KMenuRules::barHeights(int flags) {
    long sum = 0;
    for (int bar : {KMenuFrame::kToolBoxBar, KMenuFrame::kContextBar, KMenuFrame::kStatusBar})
        if (flags & bar) sum += frame_.visibleBarHeight(bar);
    return sum;
}

// ---- menus ------------------------------------------------------------------------------------

void KMenuRules::update_undo_menu(Menu* editMenu) {
    if (!editMenu) return;
    KMenuWindow* w = frame_.activeWindow();
    UndoHistory* history = w && w->document() ? w->document()->undoHistory() : nullptr;
    KString text;
    std::string undo = "~Undo";
    if (history && canUndo() && history->undoMenuText(text)) undo += std::string(" ") + text.text();
    std::string redo = "~Redo";
    if (history && canRedo() && history->redoMenuText(text)) redo += std::string(" ") + text.text();
    editMenu->setItemText(itemOf(C::Undo), String(undo.c_str()));
    editMenu->setItemText(itemOf(C::Redo), String(redo.c_str()));
}

void KMenuRules::updateEditMenu(Menu* popup, KMenuWindow* w) {
    const bool active = w != nullptr;
    const int barId = frame_.menuBarId();
    if (barId == kMenuBarWorksheet || barId == kMenuBarPlot2D) popup->checkItem(itemOf(C::ShowOleObjects), theOptions && theOptions->showObjects);
    // The verbs of the current OLE object (the library adds none while it has no servers).
    addOleVerbMenu(w && w->document() ? w->document()->activeWorksheetWindow() : nullptr, popup);
    popup->enableItem(itemOf(C::Paste), active && canPaste(false));
    popup->enableItem(itemOf(C::Cut), active && canCutCopy(false, true));
    popup->enableItem(itemOf(C::CopyAsKelvoText), active && canCutCopy(true, false));
    popup->enableItem(itemOf(C::Undo), active && canUndo());
    popup->enableItem(itemOf(C::Redo), active && canRedo());
    popup->enableItem(itemOf(C::PasteKelvoText), active && canPaste(true));
    popup->enableItem(itemOf(C::DeleteParagraph), active && canDeleteParagraph());
    popup->enableItem(itemOf(C::Copy), canCutCopy(false, false));
    popup->enableItem(itemOf(C::CopyExamples), active && w->hasExamples());
    enable(popup, {C::InsertOleObject, C::ShowOleObjects, C::SelectAll, C::Find, C::SplitOrJoinMenu, C::ExecuteMenu, C::RemoveOutputMenu}, active);
    const int mode = active ? w->inputMode() : KMenuWindow::kNoInputMode;
    popup->enableItem(itemOf(C::ToggleInputMode), active && mode != KMenuWindow::kNoInputMode);
    popup->checkItem(itemOf(C::ToggleInputMode), mode == KMenuWindow::kMathInputMode);
    update_undo_menu(popup);
}

void KMenuRules::updateFormatMenu(Menu* popup, KMenuWindow* w) {
    const bool active = w != nullptr;
    Element* e = active ? w->currentElement() : nullptr;
    Document* document = active ? w->document() : nullptr;
    const CharStyle* cs = charStyleOf(e, document ? document->styleSet() : nullptr);
    const ParaStyle* ps = paraStyleOf(e);
    const bool selection = active && w->hasSelection();
    enable(popup, {C::Italic, C::Bold, C::Underline, C::CharacterFormat}, cs || selection);
    popup->enableItem(itemOf(C::ParagraphFormat), ps || selection);
    enable(popup, {C::LeftJustify, C::RightJustify, C::Center}, active && (ps || selection));
    enable(popup, {C::Indent, C::Outdent}, active && e && e->elementKind() != KIND_PLACEHOLDER);
    popup->enableItem(itemOf(C::ConvertMenu), kindOf(e) != KIND_INPUT_TEXT && selection);
    popup->checkItem(itemOf(C::Bold), cs && cs->bold == 1);
    popup->checkItem(itemOf(C::Italic), cs && cs->italic == 1);
    popup->checkItem(itemOf(C::Underline), cs && cs->underline == 1);
    popup->checkItem(itemOf(C::LeftJustify), ps && ps->justification == ParaStyle::JUSTIFY_LEFT);
    popup->checkItem(itemOf(C::RightJustify), ps && ps->justification == ParaStyle::JUSTIFY_RIGHT);
    popup->checkItem(itemOf(C::Center), ps && ps->justification == ParaStyle::JUSTIFY_CENTRE);
}

void KMenuRules::updateSpreadsheetMenu(Menu* popup, KMenuWindow* w) {
    Element* e = w ? w->currentElement() : nullptr;
    KMenuSpreadsheet* sheet = kindOf(e) == KIND_SPREADSHEET ? w->spreadsheet() : nullptr;
    const bool isSheet = sheet != nullptr;
    for (int id = itemOf(C::SpreadsheetBorder); id <= itemOf(C::SpreadsheetResizeToGrid); ++id)
        popup->enableItem(static_cast<uint16_t>(id), isSheet);
    enable(popup, {C::EvaluateSelection, C::EvaluateSpreadsheet}, isSheet);
    if (Menu* bar = frame_.menuBar()) bar->enableItem(itemOf(C::SpreadsheetMenu), isSheet);
    frame_.setPalettesSpreadsheetMode(isSheet);
    if (!sheet) return;
    if (!sheet->hasBlockValue()) popup->enableItem(itemOf(C::SpreadsheetBlockValue), false);
    popup->checkItem(itemOf(C::SpreadsheetBorder), sheet->showsBorder());
}

void KMenuRules::updateBookmarks(Menu* popup, KMenuWindow* w) {
    while (popup->getItemCount() > 1) popup->removeItem(1);
    Document* document = w ? w->document() : nullptr;
    BookmarkIndex* index = document ? document->bookmarks() : nullptr;
    const int count = index ? index->count() : 0;
    if (count <= 0) return;
    popup->insertSeparator();
    for (int i = 0; i < count; ++i) {
        const KString* name = index->name(i);
        popup->insertItem(static_cast<uint16_t>(itemOf(C::BookmarkFirst) + i), String(name ? name->text() : ""));
    }
}

void KMenuRules::updateMenu(Menu* popup) {
    if (!popup || popup->getItemCount() == 0) return;
    KMenuWindow* w = frame_.activeWindow();
    const bool active = w != nullptr;
    const int first = popup->getItemId(0);
    switch (static_cast<C>(first)) {
    case C::New:
        enable(popup, {C::Save, C::SaveAs, C::PrintPreview, C::PrinterSetup, C::ExportMenu}, active);
        break;
    case C::Undo:
        updateEditMenu(popup, w);
        break;
    case C::ToolBar:
        enable(popup, {C::ExpandAllSections, C::CollapseAllSections, C::ShowInvisibles, C::ShowSectionRanges, C::ShowGroupRanges, C::ZoomMenu, C::BookmarkMenu}, active);
        // Every menu bar has a View menu of its own: each ticks the bars from the settings.
        if (theOptions) {
            popup->checkItem(itemOf(C::ToolBar), theOptions->showToolBar);
            popup->checkItem(itemOf(C::StatusLine), theOptions->showStatusBar);
            popup->checkItem(itemOf(C::ContextBar), theOptions->showContextBar);
        }
        break;
    case C::SymbolPalette:
        // The three items follow the Symbol item in the palettes' order (PALETTE_GREEK first).
        for (int i = PALETTE_GREEK; i < PALETTE_COUNT; ++i)
            popup->checkItem(static_cast<uint16_t>(itemOf(C::SymbolPalette) + i), frame_.isPaletteVisible(i));
        break;
    case C::IntroductionItem: {
        const std::string topic = active ? w->contextTopic() : std::string();
        if (!topic.empty()) {
            popup->setItemText(itemOf(C::HelpOnContext), String(("H~elp on \"" + topic + "\"").c_str()));
            popup->setHelpText(itemOf(C::HelpOnContext), String("Retrieve help for the context-dependent topic"));
        } else {
            popup->setItemText(itemOf(C::HelpOnContext), String("H~elp on Context"));
            popup->setHelpText(itemOf(C::HelpOnContext), String("Context help"));
        }
        popup->enableItem(itemOf(C::HelpOnContext), !topic.empty());
        enable(popup, {C::SaveToDatabase, C::RemoveTopic}, active);
        break;
    }
    case C::EditBookmark:
        updateBookmarks(popup, w);
        break;
    case C::TextInput:
    case C::InsertMath:
        enable(popup, {C::InsertSection, C::InsertSubsection, C::InsertMathInput, C::InsertHyperlink, C::InsertParagraphMenu, C::InsertGroupMenu}, active && !w->hasSelection());
        break;
    case C::SplitGroup:
        enable(popup, {C::SplitSection, C::SplitGroup}, active && !w->hasSelection());
        break;
    case C::ExecuteSelection:
    case C::RemoveOutputSelection:
        popup->enableItem(static_cast<uint16_t>(first), active && w->hasSelection());
        break;
    case C::PlotsInline:
    case C::OutputKelvoNotation:
    case C::AssumedPlain:
    case C::PlotDpiHigh:
    case C::ZoomFirst: {
        const int choice = active ? w->displayChoice(first) : -1;
        // The print resolution is the program's and can always be chosen; the zoom and the
        // display choices belong to a window.
        const bool always = first == itemOf(C::PlotDpiHigh);
        for (uint16_t pos = 0; pos < popup->getItemCount(); ++pos) {
            const uint16_t id = popup->getItemId(pos);
            if (id == 0) continue;
            popup->enableItem(id, always || choice != -1);
            popup->checkItem(id, id == choice);
        }
        break;
    }
    case C::InputKelvoNotation: {
        const bool typeset = theOptions && theOptions->typesetInput;
        enable(popup, {C::InputKelvoNotation, C::InputStandardMath}, true);
        popup->checkItem(itemOf(C::InputKelvoNotation), !typeset);
        popup->checkItem(itemOf(C::InputStandardMath), typeset);
        break;
    }
    case C::Italic:
    case C::StyleManager:
    case C::LeftJustify:
        updateFormatMenu(popup, w);
        break;
    case C::EvaluateSelection:
        updateSpreadsheetMenu(popup, w);
        break;
    case C::FillDown: {
        Element* e = active ? w->currentElement() : nullptr;
        KMenuSpreadsheet* sheet = kindOf(e) == KIND_SPREADSHEET ? w->spreadsheet() : nullptr;
        for (uint16_t pos = 0; pos < popup->getItemCount(); ++pos)
            if (const uint16_t id = popup->getItemId(pos)) popup->enableItem(id, sheet && sheet->canFill(id));
        break;
    }
    default:
        break;
    }
}

void KMenuRules::updateTextBar(StyleSet* styleSet, const ParaStyle* ps, const CharStyle* cs) {
    struct Check {
        int id;
        bool on;
    };
    const Check checks[] = {
        {itemOf(C::Bold), cs && cs->bold == 1},           {itemOf(C::Italic), cs && cs->italic == 1},
        {itemOf(C::Underline), cs && cs->underline == 1},      {itemOf(C::LeftJustify), ps && ps->justification == ParaStyle::JUSTIFY_LEFT},
        {itemOf(C::Center), ps && ps->justification == ParaStyle::JUSTIFY_CENTRE}, {itemOf(C::RightJustify), ps && ps->justification == ParaStyle::JUSTIFY_RIGHT},
    };
    KMenuTextBar* bar = frame_.textBar();
    if (bar) {
        for (const Check& c : checks) bar->checkButton(c.id, c.on);
        bar->checkButton(itemOf(C::Bullet), ps && ps->listKind == 2);
    }
    if (Menu* menuBar = frame_.menuBar())
        if (Menu* format = menuBar->getPopupMenu(itemOf(C::FormatMenu))) {
            for (const Check& c : checks) format->checkItem(static_cast<uint16_t>(c.id), c.on);
            format->checkItem(itemOf(C::SpareAttribute), cs && cs->spareAttribute == 1);
        }
    if (!bar) return;
    if (cs && cs->fontName && bar->fontName() != *cs->fontName) bar->setFontName(*cs->fontName);
    if (cs) {
        const std::string size = std::to_string(cs->size);
        if (bar->fontSizeText() != size) bar->setFontSizeText(size);
    }
    bar->updateStyleBox(styleSet, ps, cs);
}

// ---- the refresh pass -------------------------------------------------------------------------

// The popups of a menu and, depth first, the popups inside them: the Execute, Remove Output and
// display popups sit inside the menu bar's popups and follow the window as well.  The resource
// menus nest three levels at most; kMaxMenuDepth only guards against a menu holding itself.
void KMenuRules::updatePopupsOf(Menu* menu, int depth) {
    constexpr int kMaxMenuDepth = 8;
    if (!menu || depth > kMaxMenuDepth) return;
    for (uint16_t pos = 0; pos < menu->getItemCount(); ++pos) {
        const uint16_t id = menu->getItemId(pos);
        Menu* popup = id ? menu->getPopupMenu(id) : nullptr;
        if (!popup || popup == menu) continue;
        updateMenu(popup);
        updatePopupsOf(popup, depth + 1);
    }
}

// The tool-box buttons that act on the active window's document, which have nothing to act on
// without one (Undo, Cut, Copy and Paste follow their own tests).
constexpr C kWindowButtons[] = {C::Save, C::Print, C::TextInput, C::KelvoInput, C::ExecuteWorksheet, C::EvaluateSelection};

void KMenuRules::refreshPass() {
    if (ToolBox* box = frame_.toolBox()) {
        const bool active = frame_.activeWindow() != nullptr;
        for (C id : kWindowButtons)
            if (box->getItemPos(itemOf(id)) != TOOLBOX_ITEM_NOTFOUND && box->isItemEnabled(itemOf(id)) != active)
                box->enableItem(itemOf(id), active);
    }
    updateCommandState(C::None);
    refreshContextBarState();
    updatePopupsOf(frame_.menuBar(), 0);
}

void KMenuRules::refreshMenus() {
    KMenuWindow* w = frame_.activeWindow();
    CaretBusyScope busy(w ? w->caret() : nullptr);
    // A window query may raise (out of memory): the pass ends, the error is reported, and the
    // caret's flag is released by the scope above all the same.
    try {
        ErrorGuard guard;
        refreshPass();
    } catch (const ErrorJump& jump) {
        if (jump.record == &outOfMemoryRecord) mem_set_out_of_memory(1);
        reportOutOfMemory("menu update");
    } catch (const std::bad_alloc&) {
        mem_set_out_of_memory(1);
        reportOutOfMemory("menu update");
    }
}
