#pragma once
// The view the math fuzz targets lay results out on: every character 7 wide on a font 12 high
// (ascent 9), the Symbol style's parts 1 high so that built delimiters meet the smallest part
// height; what it draws is summed into a word nobody reads, so that the drawing is not dropped.
#include <cstring>

#include "document/tree/DocumentView.h"
#include "document/tree/ElementEnvironment.h"

class FixedMetricView : public DocumentView {
public:
    explicit FixedMetricView(Document* doc) : DocumentView(doc) { geometry().setViewSize(400, 300); }
    int viewKind() const override { return 3; }
    void selectStyle(const StyleKey& key, bool) override { key_ = key; }
    const FontEntryMetrics* fontMetrics() const override { return key_.charStyle == 4 ? &tiny_ : &metrics_; }
    int charWidth(int) override { return 7; }
    int textWidth(const char* text, int length) override {
        return 7 * (length < 0 ? static_cast<int>(std::strlen(text)) : length);
    }
    void drawText(const ElementPoint&, const char* text, int length, bool) override {
        for (int i = 0; i < length; ++i) sink_ += static_cast<unsigned char>(text[i]);
    }
    void drawPolyLine(const ElementPoint* points, int count) override {
        for (int i = 0; i < count; ++i) sink_ += static_cast<unsigned>(points[i].x + points[i].y);
    }
    ElementWindow* worksheetWindow() override { return window; }
    ElementWindow* worksheetEditTarget() override { return window; }
    ElementWindow* window = nullptr;   // the worksheet window, when the target has one

private:
    StyleKey key_;
    FontEntryMetrics metrics_{12, 3, 9, 12, 7, true};
    FontEntryMetrics tiny_{1, 0, 1, 1, 7, true};
    unsigned sink_ = 0;
};
