// The registered main frame.
#include "app/KMainFrameInterface.h"

namespace {
// Holds the borrowed pointer behind current() and setCurrent(); the destructor clears it only
// while the dying frame is still registered.
KMainFrameInterface* currentFrame = nullptr;
}  // namespace

KMainFrameInterface::~KMainFrameInterface() {
    if (currentFrame == this) currentFrame = nullptr;
}

KMainFrameInterface* KMainFrameInterface::current() { return currentFrame; }

void KMainFrameInterface::setCurrent(KMainFrameInterface* frame) { currentFrame = frame; }
