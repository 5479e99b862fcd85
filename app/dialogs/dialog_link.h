#pragma once
// act: the handler link of a dialog control (a click, a selection, a double click) that runs
// a function and answers 0, for the dialogs that wire their controls to member functions.

#include <functional>
#include <utility>

#include "platform/gui/base/Link.h"

inline Link act(std::function<void()> f) {
    return Link([f = std::move(f)](void*) {
        f();
        return 0L;
    });
}
