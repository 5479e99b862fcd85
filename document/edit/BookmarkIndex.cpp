// BookmarkIndex: lazy list of the paragraphs' bookmark names.
#include "document/edit/BookmarkIndex.h"

#include <algorithm>
#include <cstring>

#include "document/tree/Element.h"

// Collects bookmark names from the tree at the first query and turns a name back into its
// paragraph with a second walk, so the list itself holds no element pointers. Both walks arrive in
// bookmarkVisit, where the BookmarkWalk in the control's context decides between adding the name
// and remembering the paragraph. Queries rebuild while built_ is false, and a rebuild deletes the
// strings that name handed out, so a caller must not keep those pointers across an invalidate.
void bookmarkVisit(Element* paragraph, const char* bookmarkName, WalkControl& control) {
    auto* walk = static_cast<BookmarkWalk*>(control.context);
    if (!walk || !bookmarkName || !*bookmarkName) return;
    // The paragraph learns its document now, while it is in the tree, so that its destruction
    // (when it is already detached) still reaches this index.
    paragraph->document();
    if (walk->mode == 0) {
        if (walk->index) walk->index->add(bookmarkName);
    } else if (walk->name && walk->name->equals(bookmarkName)) {
        walk->found = paragraph;
    }
}

BookmarkIndex::BookmarkIndex(ElementDocument* document) : document_(document) {}

BookmarkIndex::~BookmarkIndex() { freeNames(); }

void BookmarkIndex::freeNames() {
    for (int i = 0; i < count_; ++i) delete names_[i];
    delete[] names_;
    names_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void BookmarkIndex::add(const char* name) {
    if (count_ >= MAX_NAMES) return;
    if (count_ >= capacity_) {
        // Reached only when the array is full: with 32 names held, (32 / 32 + 1) * 32 gives 64
        // slots. The 495 limit above keeps the array from passing 512.
        int newCapacity = (count_ / growStep_ + 1) * growStep_;
        auto** grown = new KString*[newCapacity]();
        std::copy(names_, names_ + count_, grown);
        delete[] names_;
        names_ = grown;
        capacity_ = newCapacity;
    }
    names_[count_++] = new KString(name);
}

void BookmarkIndex::build() {
    // add appends, so the old names go first; otherwise a rebuild would list them twice.
    freeNames();
    ++builds_;
    Element* root = document_ ? document_->root() : nullptr;
    if (root) {
        BookmarkWalk walk;
        walk.mode = 0;
        walk.index = this;
        WalkControl control;
        control.flags = WALK_BEFORE | WALK_SKIP_FOLDED;   // only a line without a bookmark folds
        control.context = &walk;
        walkTask(*root, WalkTask::CollectBookmarks, control);
    }
    // Set even without a root, so an empty document is not rebuilt at each query; invalidate must
    // be called once there is something to collect.
    built_ = true;
}

int BookmarkIndex::count() {
    if (!built_) build();
    return count_;
}

const KString* BookmarkIndex::name(int index) {
    if (!built_) build();
    return index >= 0 && index < count_ ? names_[index] : nullptr;
}

Element* BookmarkIndex::element(int index) {
    const KString* wanted = name(index);
    Element* root = document_ ? document_->root() : nullptr;
    if (!wanted || !root) return nullptr;
    KString copy(*wanted);   // the walk must not depend on the list staying as it is
    BookmarkWalk walk;
    walk.mode = 1;
    walk.name = &copy;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_SKIP_FOLDED;
    control.context = &walk;
    walkTask(*root, WalkTask::CollectBookmarks, control);
    return walk.found;
}

Element* BookmarkIndex::find(const char* name) {
    if (!name) return nullptr;
    if (!built_) build();
    // The list only settles whether the name exists. If two paragraphs share it, the loop stops at
    // the first entry, yet element walks by name and answers the later paragraph.
    for (int i = 0; i < count_; ++i)
        if (names_[i]->equals(name) && names_[i]->length() == int(std::strlen(name))) return element(i);
    return nullptr;
}
