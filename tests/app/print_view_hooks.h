#pragma once
// A test's hold on the worksheet windows' print runs: while a PrintViewHooks lives, the Print
// and Print Preview commands build a print view that calls the test's page function before
// each page of a job (what a person sees and does at that moment) and its preview function in
// the preview dialog's place (the dialog when none is given).  One at a time.

#include <functional>
#include <memory>
#include <utility>

#include "app/PrintView.h"

class PrintViewHooks {
public:
    using PageFunction = std::function<void(PrintView& view, int page)>;
    using PreviewFunction = std::function<void(PrintView& view)>;

    explicit PrintViewHooks(PageFunction onPage, PreviewFunction onPreview = {}) {
        page() = std::move(onPage);
        preview() = std::move(onPreview);
        previous_ = PrintView::setFactory(&make);
    }
    ~PrintViewHooks() {
        PrintView::setFactory(previous_);
        page() = nullptr;
        preview() = nullptr;
    }
    PrintViewHooks(const PrintViewHooks&) = delete;
    PrintViewHooks& operator=(const PrintViewHooks&) = delete;

private:
    class HookedView : public PrintView {
    public:
        using PrintView::PrintView;
        void beforePage(int n) override {
            if (PrintViewHooks::page()) PrintViewHooks::page()(*this, n);
        }
        void showPreview() override {
            if (PrintViewHooks::preview()) PrintViewHooks::preview()(*this);
            else PrintView::showPreview();
        }
    };
    static std::unique_ptr<PrintView> make(WorksheetDocument* document, KWorksheetWindow* window, bool preview) {
        return std::make_unique<HookedView>(document, window, preview);
    }
    static PageFunction& page() {
        static PageFunction f;
        return f;
    }
    static PreviewFunction& preview() {
        static PreviewFunction f;
        return f;
    }

    PrintView::Factory previous_ = nullptr;
};
