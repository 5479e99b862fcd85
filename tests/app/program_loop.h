#pragma once
// Shared by the tests that run the worksheet program inside their own process: Main on the
// words given, with a body that runs once the event loop is up, and what a worksheet's last
// group shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/KWorksheetApp.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/ElementKind.h"
#include "document/tree/Element.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "util/KString.h"
#include "util/errjump.h"

namespace app_test {

// Runs the program on the words (the program name first); the body runs inside its event
// loop, which ends after it (unless the body ended the program already).  The splash timer
// cannot run out meanwhile.
inline void runInLoop(std::vector<std::string> words, const std::function<void(KWorksheetApp&)>& body) {
    KWorksheetApp app;
    app.splashTimeoutMs = 3600 * 1000;
    app.onLoopRunning = [&](KWorksheetApp& a) {
        body(a);
        Application::quit();
    };
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    app.Main(static_cast<int>(words.size()), argv.data());
}

// runInLoop, after which no error jump may be left set and no scripted step may have failed.
inline void runInLoopChecked(std::vector<std::string> words,
                             const std::function<void(KWorksheetApp&)>& body) {
    runInLoop(std::move(words), body);
    EXPECT_EQ(errjump_depth(), 0);
    EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
}

// The paragraphs of the document's last group, each as "style:text" (a text run's text, a math
// element's linear text).
inline std::vector<std::string> lastGroupParagraphs(WorksheetDocument* doc) {
    std::vector<std::string> out;
    Element* root = doc ? doc->root() : nullptr;
    Element* group = root ? root->lastChild() : nullptr;
    while (group && group->elementKind() != KIND_GROUP) group = root->childAt(root->indexOfChild(group) - 1);
    if (!group) return out;
    for (int i = 0; i < group->childCount(); ++i) {
        auto* paragraph = dynamic_cast<ParagraphElement*>(group->childAt(i));
        if (!paragraph) continue;
        std::string text;
        Element* first = paragraph->firstChild();
        if (auto* run = dynamic_cast<TextElement*>(first)) text = run->text();
        if (auto* math = dynamic_cast<MathElement*>(first)) {
            KString linear;
            math->expressionText(linear);
            text = linear.text();
        }
        out.push_back(std::to_string(paragraph->styleIndex) + ":" + text);
    }
    return out;
}

}  // namespace app_test
