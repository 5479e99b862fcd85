#pragma once
// A document host for tests: records the help topics and introductions it is asked for.

#include <string>
#include <vector>

#include "document/tree/DocumentHost.h"

struct RecordingHost : DocumentHost {
    std::vector<std::string> helpTopics;   // "topic", or "topic/section"
    int introductions = 0;

    bool showHelpTopic(const char* topic, const char* section) override {
        helpTopics.push_back(section ? std::string(topic) + "/" + section : std::string(topic));
        return true;
    }
    void showIntroductionOnce() override { ++introductions; }
};
