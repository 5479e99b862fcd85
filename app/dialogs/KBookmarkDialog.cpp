// The bookmark name question (rules in KBookmarkDialog.h).
#include "app/dialogs/KBookmarkDialog.h"

#include "app/dialogs/japanese_font.h"

// Passes a bookmark name through one edit: setName turns a null text into an empty name, and
// name() returns a reference to a member that its next call overwrites.
KBookmarkDialog::KBookmarkDialog(Window* parent)
    : ModalDialog(parent, ResId(kResourceId)), label_(this, ResId(1)), edit_(this, ResId(1)), ok_(this, ResId(1)),
      cancel_(this, ResId(1)) {
    useJapaneseFont({&edit_});
}

void KBookmarkDialog::setName(const KString& text) {
    name_.assign(text.text() ? text.text() : "");
    edit_.setText(String(name_.text()));
}

const KString& KBookmarkDialog::name() {
    name_.assign(edit_.getText().c_str());
    return name_;
}
