#pragma once
// A stand-in OLE support library for the OLE element's tests: the 21 entries of oleport.h
// with answers the test sets and a record of the calls, reached by the test through the
// exported `ole_fake_state` (looked up with dlsym on the same path the bridge loads).
//
// Objects: handles from 1; createFromFile keeps the block's bytes and length, write hands back
// a new block of them.  Extents: `himetricWidth` x `himetricHeight`, in pixels at the device's
// resolution.

#include <cstdint>
#include <string>
#include <vector>

struct OleFakeState {
    // Answers.
    int initAnswer = 1;          // OLE_Init (its low byte counts)
    int activateAnswer = 0;      // OLE_activate and OLE_primary
    int linkedAnswer = 0;        // OLE_isLinked
    int writeFails = 0;          // OLE_write answers null
    int32_t himetricWidth = 2540, himetricHeight = 1270;
    // Calls.
    int inits = 0, uninits = 0, creates = 0, destroys = 0, draws = 0, verbMenus = 0;
    std::vector<int> verbs;                  // OLE_activate's verb index
    int primaries = 0;
    std::string renamedFile, renamedTitle;   // OLE_notifyOfRename's last
    int renames = 0;
    int32_t lastDrawX = 0, lastDrawY = 0, lastDrawW = 0, lastDrawH = 0;
    bool lastShowObjects = false;
    uint32_t lastVerbMenuHandle = 0;
};

using OleFakeStateFunction = OleFakeState* (*)();
