// SheetRegion: the road of a cell's command to the kernel, the end of a session, and the
// sheet's editing command table.  The evaluation runs themselves are SheetEvaluation's.
#include <string>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/elements/WorksheetFragment.h"

bool SheetRegion::executeCellCommand(const KString& command) {
    if (!execution_)
        if (DocumentSession* session = sessionOf(document())) execution_.reset(session->newSheetExecution(*this));
    return execution_ && execution_->execute(command);
}

// The queue is dropped and the run's groups close now: the command already out may answer
// much later (or, its kernel gone, never), and an edit made meanwhile would land in the run's
// group.  What the command still answers is shown in its cell.
void SheetRegion::handleNotice(ElementNotice notice, WalkControl& control) {
    if (notice != ElementNotice::SessionRestarted) {
        WindowRegion::handleNotice(notice, control);
        return;
    }
    evaluation_.endEvaluationRun();
}

// ---- the command table ---------------------------------------------------------------------------

bool SheetRegion::runEditingCommand(EditAction action) {
    switch (action) {
    case EditAction::Enter:
    case EditAction::EvaluateSelection:
        evaluation_.evaluateAtCaret(true);
        return true;
    case EditAction::EvaluateSpreadsheet:
        evaluation_.evaluateAll(false);
        return true;
    case EditAction::Paste: {
        DocumentHost* host = hostOf(this);
        std::unique_ptr<WorksheetFragment> fragment(host ? host->clipboardFragment() : nullptr);
        if (fragment) editing().pasteDispatch(*fragment);
        return true;
    }
    case EditAction::SetRowHeight:
        editing().rowHeightCommand();
        return true;
    case EditAction::InsertRow:
        editing().insertRowAtCaret();
        return true;
    case EditAction::DeleteRow:
        editing().deleteSelectedRows();
        return true;
    case EditAction::SetColumnWidth:
        editing().columnWidthCommand();
        return true;
    case EditAction::InsertColumn:
        editing().insertColumnAtCaret();
        return true;
    case EditAction::DeleteColumn:
        editing().deleteSelectedColumns();
        return true;
    case EditAction::FillUp:
        editing().fillSelection(kFillUp);
        return true;
    case EditAction::FillDown:
        editing().fillSelection(kFillDown);
        return true;
    case EditAction::FillLeft:
        editing().fillSelection(kFillLeft);
        return true;
    case EditAction::FillRight:
        editing().fillSelection(kFillRight);
        return true;
    case EditAction::FillDetailed:
        editing().fillDetailed();
        return true;
    default:
        return false;
    }
}
