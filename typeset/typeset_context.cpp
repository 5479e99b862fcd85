// Typesetting context, layout options, expression holders and the run entry points.

#include <new>

#include "devices/charcell.h"
#include "typeset_layout.h"

// ---- options ------------------------------------------------------------------------------------

void layout_options_init(int preset, LayoutOptions* options, const InterfaceSettings* settings) {
    // A null options pointer makes the call a no-op; null settings fall back to
    // default-constructed InterfaceSettings.
    if (!options) return;
    *options = LayoutOptions{};
    InterfaceSettings defaults;
    const InterfaceSettings* s = settings ? settings : &defaults;
    options->indentStep = s->indentamount;
    // Any nonzero labelling setting is stored as 1.
    options->labelling = static_cast<unsigned char>(s->labelling != 0);
    options->labelWidth = s->labelwidth;
    options->verboseproc = s->verboseproc;
    options->showAssumed = s->showassumed;
    struct Page { int width, height, first, cont, gap; };
    static const Page pages[] = {
        {500, 500, 0, 30, 10},   // screen (points)
        {79, 24, 2, 8, 1},       // character cell
        {432, 576, 0, 36, 8},    // the page presets: LaTeX and spreadsheet
    };
    // A preset matching none of the cases below keeps this all-zero page, so width and height come
    // out as 0, not as an error.
    Page p{0, 0, 0, 0, 0};
    if (preset == LAYOUT_PRESET_SCREEN) p = pages[0];
    else if (preset == LAYOUT_PRESET_CHARACTER_CELL) p = pages[1];
    else if (preset >= LAYOUT_PRESET_PAGE_FIRST && preset <= LAYOUT_PRESET_PAGE_LAST) p = pages[2];
    options->pageWidth = p.width;
    options->pageHeight = p.height;
    options->firstIndent = p.first;
    options->contIndent = p.cont;
    options->lineGap = p.gap;
    options->floatDigits = -1;
    options->labelOutput = nullptr;
}

void layout_options_apply(TypesetContext* ctx, const LayoutOptions* o) {
    ctx->levelCount = o->levelCount;
    ctx->pageWidth = o->pageWidth;
    ctx->pageHeight = o->pageHeight;
    ctx->indentStep = o->indentStep;
    ctx->firstIndent = o->firstIndent;
    ctx->contIndent = o->contIndent;
    ctx->lineGap = o->lineGap;
    ctx->labelling = o->labelling;
    ctx->labelWidth = o->labelWidth;
    ctx->verboseproc = o->verboseproc;
    ctx->showAssumed = o->showAssumed;
    // Just the pointer is copied: options and context then refer to the same LabelOutput, which
    // must outlive its use through the context.
    ctx->labelOutput = o->labelOutput;
    ctx->floatDigits = o->floatDigits;
}

// Frees the array but not the LabelOutput itself. Clearing dags means a repeated call deletes null
// and does nothing more.
void label_output_free(LabelOutput* out) {
    if (!out) return;
    delete[] out->dags;
    out->dags = nullptr;
    out->count = 0;
    out->hasLabels = false;
}

// ---- contexts ------------------------------------------------------------------------------------

TypesetContext* typeset_context_new(const TypesetDevice* device) {
    auto* ctx = new (std::nothrow) TypesetContext;
    if (!ctx) return nullptr;
    ctx->device = device ? device : &CharCellDevice;
    storage_init(&ctx->nodeArena, 0, "fmt");
    storage_init(&ctx->lineArena, 0, "lb");
    return ctx;
}

void typeset_context_free(TypesetContext* ctx) {
    if (!ctx) return;
    // The breaker's state and the work table are released while the context and both arenas still
    // exist; the arenas follow, then the context itself.
    line_break_discard(ctx);
    typeset_release_work(ctx);
    storage_free(&ctx->lineArena);
    storage_free(&ctx->nodeArena);
    delete ctx;
}

// Starts from empty arenas, so every node and line pointer kept from an earlier run on this
// context is invalid afterwards. Returns 0 or the code also left in errorCode.
int typeset_run(TypesetContext* ctx, const DagWord* dag, const LayoutOptions* options) {
    storage_free(&ctx->nodeArena);
    storage_free(&ctx->lineArena);
    ctx->lines = nullptr;
    ctx->selectionShown = false;   // the rectangle belonged to the previous tree
    ctx->assumed = nullptr;
    ctx->assumedCapacity = 0;
    ctx->errorCode = 0;
    int rc = ctx->device->open(ctx, options);
    if (rc != 0) {
        ctx->errorCode = rc;
        return rc;
    }
    // Paths win over labels. The switch is cleared after open has returned, so it overrides
    // whatever labelling value the context holds by then.
    if (ctx->keepPaths) ctx->labelling = 0;
    ctx->lines = layout_expression(ctx, dag, 0);
    int result = 0;
    if (!ctx->lines) {
        // A missing table has to yield a nonzero result: the code recorded during the run if there
        // is one, otherwise 5.
        result = ctx->errorCode ? ctx->errorCode : 5;
        ctx->errorCode = result;
    } else {
        ctx->pathsAbsent = ctx->keepPaths ? 0 : 1;
    }
    return result;
}

// Can be repeated on one layout, since it discards the lines but keeps the node tree. It needs a
// successful typeset_run first; without a line table it returns 5.
int typeset_break_lines(TypesetContext* ctx) {
    storage_free(&ctx->lineArena);
    if (!ctx->lines) {
        ctx->errorCode = 5;
        return 5;
    }
    ctx->lines->lines = nullptr;
    ctx->lines->count = 0;
    int code = 0;
    try {
        // Declared inside the try block so that its destructor disarms the hook before either
        // handler runs.
        TypesetHookArm arm;
        code = line_break_run(ctx);
    } catch (const TypesetJump& jump) {
        code = jump.code;
    } catch (const std::bad_alloc&) {
        code = 3;
    }
    // A failed run leaves an empty table instead of a partly filled one.
    if (code != 0) {
        ctx->lines->lines = nullptr;
        ctx->lines->count = 0;
        line_break_discard(ctx);
    }
    ctx->errorCode = code;
    return code;
}

// ---- holders -------------------------------------------------------------------------------------

DagHolder* dag_holder_read(const DagWord* dag) {
    auto* holder = new (std::nothrow) DagHolder;
    if (!holder) return nullptr;
    storage_init(&holder->area, 0, "dag");
    // The copy is made in the holder's own area, so freeing that area releases the expression. A
    // null dag takes the same exit as a failed copy.
    holder->expression = dag ? typeset_copy_deep(dag, &holder->area) : nullptr;
    if (!holder->expression) {
        storage_free(&holder->area);
        delete holder;
        return nullptr;
    }
    return holder;
}

void dag_holder_free(DagHolder* holder) {
    if (!holder) return;
    TypesetContext* c = holder->contexts;
    while (c) {
        // The link is read first because the context is deleted on the next line.
        TypesetContext* next = c->nextContext;
        typeset_context_free(c);
        c = next;
    }
    storage_free(&holder->area);
    delete holder;
}
