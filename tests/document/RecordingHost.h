#pragma once
// A document host for tests: records the help topics and introductions it is asked for, and
// answers the math options it is given.

#include <string>
#include <vector>

#include "document/tree/DocumentHost.h"

struct RecordingHost : DocumentHost {
    std::vector<std::string> helpTopics;   // "topic", or "topic/section"
    int introductions = 0;
    bool typeset = false;                          // the option "Typeset Input"
    const DagWord* failurePlaceholder = nullptr;   // null: the element's own

    bool showHelpTopic(const char* topic, const char* section) override {
        helpTopics.push_back(section ? std::string(topic) + "/" + section : std::string(topic));
        return true;
    }
    void showIntroductionOnce() override { ++introductions; }
    bool typesetInput() override { return typeset; }
    const DagWord* mathPlaceholder(MathPlaceholder which) override {
        return which == MathPlaceholder::LayoutFailure ? failurePlaceholder : nullptr;
    }
};
