#pragma once
// A document host for tests: records the help topics, introductions, busy indications and status
// lines it is asked for, and answers the math options it is given.

#include <string>
#include <vector>

#include "document/tree/DocumentHost.h"

struct RecordingHost : DocumentHost {
    std::vector<std::string> helpTopics;   // "topic", or "topic/section"
    std::vector<std::string> busy;         // the busy text ("wait" without one), or "end"
    std::vector<std::string> statuses;     // the status lines, "<cleared>" for none
    int introductions = 0;
    bool typeset = false;                          // the option "Typeset Input"
    const DagWord* failurePlaceholder = nullptr;   // null: the element's own

    bool showHelpTopic(const char* topic, const char* section, ElementWindow*) override {
        helpTopics.push_back(section ? std::string(topic) + "/" + section : std::string(topic));
        return true;
    }
    void showIntroductionOnce() override { ++introductions; }
    void showBusy(bool on, const char* text) override { busy.push_back(on ? (text ? text : "wait") : "end"); }
    void setStatusMessage(const char* text) override { statuses.emplace_back(text ? text : "<cleared>"); }
    bool typesetInput() override { return typeset; }
    const DagWord* mathPlaceholder(MathPlaceholder which) override {
        return which == MathPlaceholder::LayoutFailure ? failurePlaceholder : nullptr;
    }
};
