#pragma once
// A plot region's child window for the tests that follow where a region puts its window: it
// records its place, size and whether it shows, and does nothing else.

#include <cstdint>

#include "document/elements/plot/GLPlotRegion.h"

struct PlacedPlotWindow final : PlotChildWindow {
    void show(bool on) override { visible = on; }
    void setPos(std::int32_t px, std::int32_t py) override { x = px, y = py; }
    void getPos(std::int32_t& px, std::int32_t& py) const override { px = x, py = y; }
    void getSize(std::int32_t& w, std::int32_t& h) const override { w = width, h = height; }
    void setSize(std::int32_t w, std::int32_t h) override { width = w, height = h; }
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    OutputDevice* deviceContext() const override { return nullptr; }
    void grabFocus() override {}
    bool hasFocus() const override { return false; }
    void setBusyPointer(bool) override {}
    void setPlot(PlotRecord*) override {}
    void setCaptureWhenActive(bool) override {}
    void dropResources() override {}
    int partUnderPointer() const override { return -1; }

    std::int32_t x = -1, y = -1, width = 0, height = 0;
    bool visible = false;
};
