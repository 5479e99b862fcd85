#pragma once
// A document host for tests that makes the GL plot regions' child windows with the maker it is
// given and answers the views' font cache it is given, and a bare document that hands the host
// to the regions put in it.

#include <functional>
#include <memory>

#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/PlotWindowMaker.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementEnvironment.h"

struct PlotWindowHost : DocumentHost, PlotWindowMaker {
    // Null: no window.
    std::function<std::unique_ptr<PlotChildWindow>(GLPlotRegion& region)> make;
    // Null: the views measure without a cache of the program's.
    FontCache* fonts = nullptr;

    FontCache* fontCache() override { return fonts; }

    PlotWindowMaker* plotWindows() override { return this; }
    std::unique_ptr<PlotChildWindow> makePlotWindow(GLPlotRegion& region) override {
        return make ? make(region) : nullptr;
    }
};

// A document with no tree of its own: a region set into it reaches the host.
struct HostedDocument : ElementDocument {
    explicit HostedDocument(DocumentHost* h) : hostOfRegions(h) {}
    Element* root() override { return nullptr; }
    DocumentHost* host() override { return hostOfRegions; }
    DocumentHost* hostOfRegions;
};
