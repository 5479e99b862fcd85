// KAlgeb: copies into the holder's area, the statement split of a text, and the printed text.
#include "document/elements/math/KAlgeb.h"

#include <cstring>
#include <vector>

#include "tovu/parse_driver.h"
#include "tovu/ScopedArea.h"
#include "tovu/print.h"
#include "typeset/mathedit/repair.h"

namespace {

void appendToKString(void* data, int ch) { static_cast<KString*>(data)->appendChar(static_cast<char>(ch)); }
// The print stops at an error; the text printed so far is the answer.
void ignorePrintError(void*, const char*) {}

}  // namespace

KAlgeb::KAlgeb() { storage_init(&area_, 0, "KAlgeb"); }

KAlgeb::KAlgeb(const DagWord* expression) : KAlgeb() { expression_ = CopyIn(expression); }

KAlgeb::KAlgeb(const char* text) : KAlgeb() {
    if (!text) text = "";
    {
        // The parses' DAGs and scratch stay out of the caller's current area.
        ScopedArea parsed(0, "KAlgeb::parseText");
        StoragePush push(parsed.get());
        expression_ = CopyIn(parseText(text));
        if (!expression_) {
            const char* error = nullptr;
            parse_text_full(text, &error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
            text_.assign(error ? error : "");
        }
    }
}

KAlgeb::~KAlgeb() { storage_free(&area_); }

void KAlgeb::clear() {
    expression_ = nullptr;
    storage_free(&area_);
}

void KAlgeb::assign(const DagWord* expression) {
    if (expression == expression_) return;
    if (expression && StorageExtents(&area_).holds(expression)) {
        // A part of what the holder keeps: freeing the area first would free the source too.
        ScopedArea outside(0, "KAlgeb::assign");
        Dag copy = nullptr;
        {
            ScopedArea scratch(0, "KAlgeb::CopyIn");
            StoragePush push(scratch.get());
            copy = dag_copy_deep(expression, dag_alloc, outside.get());
        }
        clear();
        expression_ = CopyIn(copy);
        return;
    }
    clear();
    expression_ = CopyIn(expression);
}

Dag KAlgeb::CopyIn(const DagWord* expression) {
    if (!expression) return nullptr;
    Dag copy = nullptr;
    {
        // The copy's table of nodes already copied lives in the temporary area.
        ScopedArea scratch(0, "KAlgeb::CopyIn");
        StoragePush push(scratch.get());
        copy = dag_copy_deep(expression, dag_alloc, &area_);
    }
    // What a failed copy took is freed, unless the area still holds an expression.
    if (!copy && !expression_) storage_free(&area_);
    return copy;
}

Dag KAlgeb::parseText(const char* text) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    std::vector<Dag> kept;
    std::size_t position = 0;
    while (position < length && kept.size() < static_cast<std::size_t>(MAX_STATEMENTS)) {
        int consumed = -1;
        Dag statement = parse_with_repair(text + position, nullptr, &consumed);
        if (statement && !dag_is_null(statement) && dag_type(statement) <= DAG_STOP) kept.push_back(statement);
        // A repaired statement reports -1: where it ended in the text is not known.
        if (consumed <= 0) break;
        position += static_cast<std::size_t>(consumed);
    }
    if (kept.empty()) return nullptr;
    if (kept.size() == 1) return kept.front();
    Dag sequence = dag_new(kept.size() + 1, DAG_STATSEQ);
    for (std::size_t i = 0; i < kept.size(); ++i) dag_set_op(sequence, i + 1, kept[i]);
    return sequence;
}

void KAlgeb::toText(KString& out) const {
    if (!expression_) return;
    print_expression(expression_, appendToKString, ignorePrintError, 0, 0, &out);
}

bool KAlgeb::sourceText(KString& out) const {
    if (expression_) return false;
    out.assignString(text_);
    return true;
}

void resetParseStorage(bool worksheetComputing) {
    if (storage_stack_top() == 0 && !worksheetComputing) storage_reset();
}
