#pragma once
// A test's hold on the worksheet windows' print runs: while a PrintViewHooks lives, it is the
// maker of print views a host answers (the slot it is given: a test host's, or the running
// program's KWorksheetApp::printViews), so that the Print and Print Preview commands build a
// print view that calls the test's page function before each page of a job (what a person sees
// and does at that moment) and its preview function in the preview dialog's place (the dialog
// when none is given).  The slot gets its previous maker back when the hooks go.

#include <functional>
#include <memory>
#include <utility>

#include "app/PrintView.h"

class PrintViewHooks final : public PrintViewMaker {
public:
    using PageFunction = std::function<void(PrintView& view, int page)>;
    using PreviewFunction = std::function<void(PrintView& view)>;

    PrintViewHooks(PrintViewMaker*& slot, PageFunction onPage, PreviewFunction onPreview = {})
        : slot_(slot), previous_(slot), page_(std::move(onPage)), preview_(std::move(onPreview)) {
        slot_ = this;
    }
    ~PrintViewHooks() { slot_ = previous_; }
    PrintViewHooks(const PrintViewHooks&) = delete;
    PrintViewHooks& operator=(const PrintViewHooks&) = delete;

    std::unique_ptr<PrintView> makePrintView(WorksheetDocument* document, KPrintWindow* window,
                                             bool preview) override {
        return std::make_unique<HookedView>(*this, document, window, preview);
    }

private:
    class HookedView : public PrintView {
    public:
        HookedView(const PrintViewHooks& hooks, WorksheetDocument* document, KPrintWindow* window, bool preview)
            : PrintView(document, window, preview), hooks_(hooks) {}
        void beforePage(int n) override {
            if (hooks_.page_) hooks_.page_(*this, n);
        }
        void showPreview() override {
            if (hooks_.preview_) hooks_.preview_(*this);
            else PrintView::showPreview();
        }

    private:
        const PrintViewHooks& hooks_;
    };

    PrintViewMaker*& slot_;
    PrintViewMaker* previous_;
    PageFunction page_;
    PreviewFunction preview_;
};
