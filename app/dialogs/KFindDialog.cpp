// The modeless Find dialog (rules in KFindDialog.h).
#include "app/dialogs/KFindDialog.h"

#include <utility>

#include "app/dialogs/japanese_font.h"
#include "document/tree/CommandId.h"

// Turns clicks on the two search buttons into commands: their handlers call send(), which hands
// the command and the edit's current text to the owner's callback.
KFindDialog::KFindDialog(Window* parent, Sender sender)
    : ModelessDialog(parent, ResId(kResourceId)), label_(this, ResId(1)), edit_(this, ResId(1)),
      next_(this, ResId(1)), previous_(this, ResId(2)), cancel_(this, ResId(1)), send_(std::move(sender)) {
    useJapaneseFont({&edit_});
    next_.setClickHdl(Link([this](void*) {
        send(CommandId::FindNext);
        return 0L;
    }));
    previous_.setClickHdl(Link([this](void*) {
        send(CommandId::FindPrevious);
        return 0L;
    }));
}

KFindDialog::~KFindDialog() = default;

void KFindDialog::prepare() {
    next_.enable(true);
    edit_.grabFocus();
}

std::string KFindDialog::text() const { return edit_.getText().str(); }

void KFindDialog::send(CommandId command) {
    // Without a sender the clicks do nothing.
    if (!send_) return;
    // The callback receives a view, so this local string must outlive the call.
    const std::string wanted = text();
    send_(command, wanted);
}
