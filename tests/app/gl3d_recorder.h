/*
 * Each library override turns its scalar arguments into one line through add() and returns a
 * preset answer: nextHandle for a new plot, part for a mouse move, plotX and plotY for a
 * coordinate query, and 0 otherwise. Contexts made by factory() hold a reference to the recorder
 * and append to the same log, so library calls and context operations stand in one sequence. The
 * recorder must therefore outlive the contexts and the factory function it hands out.
 */
#pragma once
// A recording stand-in for the 3-D plot library's entries and for the GL context, for tests of
// the GL plot window and the regions that use it: every call is appended to one log as a line
// of text (the entry's name and its arguments), so a test compares what was called, in which
// order, with which values.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GLPlotWindow.h"

class Gl3dRecorder final : public GLPlotLibrary {
public:
    std::vector<std::string> log;
    // Not advanced by plotInitialize, so two plots get the same handle unless the test changes it
    // in between.
    int nextHandle = 7;
    int part = -1;                 // what mouseMove answers
    double plotX = 1.5, plotY = -2.25;
    int contextsMade = 0;
    // Up in the Context constructor, down in its destructor; 0 once contexts were made means that
    // all of them were deleted.
    int contextsLive = 0;

    // Empties the log only; the preset answers and the context counters keep their values.
    void clear() { log.clear(); }
    // The whole line must match, arguments included, as in "endAction(7)".
    bool called(const std::string& line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
    // Counts by prefix, so "context" counts both "context made" and "context deleted"; end the
    // prefix with "(" to pin down one entry's name.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    // PlotRecord pointers are left out of the log, here and in the other entries, because an
    // address differs from run to run and could not be compared.
    int plotInitialize(PlotRecord*, int x, int y, int width, int height, int smart) override {
        add("plotInitialize", x, y, width, height, smart);
        return nextHandle;
    }
    int setBackground(int handle, float red, float green, float blue) override {
        add("setBackground", handle, red, green, blue);
        return 0;
    }
    int createObjects(int handle, PlotRecord*, int style) override {
        add("createObjects", handle, style);
        return 0;
    }
    int redraw(int handle, PlotRecord*, int frame, int flags) override {
        add("redraw", handle, frame, flags);
        return 0;
    }
    int resize(int handle, PlotRecord*, int x, int y, int width, int height) override {
        add("resize", handle, x, y, width, height);
        return 0;
    }
    int mouseMove(int handle, double x, double y, PlotRecord*) override {
        add("mouseMove", handle, x, y);
        return part;
    }
    int startAction(int handle, PlotRecord*) override {
        add("startAction", handle);
        return 0;
    }
    int action(int handle, double x, double y, double px, double py, PlotRecord*) override {
        add("action", handle, x, y, px, py);
        return 0;
    }
    int endAction(int handle, PlotRecord*) override {
        add("endAction", handle);
        return 0;
    }
    int coordToPlot(int handle, PlotRecord*, double x, double y, double* outX, double* outY) override {
        add("coordToPlot", handle, x, y);
        *outX = plotX;
        *outY = plotY;
        return 0;
    }
    int perspective(int handle, PlotRecord*, double aspect) override {
        add("perspective", handle, aspect);
        return 0;
    }
    int changeLighting(int handle, PlotRecord*) override {
        add("changeLighting", handle);
        return 0;
    }
    int exit(int handle) override {
        add("exit", handle);
        return 0;
    }

    // A context that logs its operations into the same log.
    class Context final : public GLContext {
    public:
        explicit Context(Gl3dRecorder& r) : r_(r) {
            ++r_.contextsMade;
            ++r_.contextsLive;
            r_.log.push_back("context made");
        }
        ~Context() override {
            --r_.contextsLive;
            r_.log.push_back("context deleted");
        }
        void setupFonts(PlotRecord*, int resolution) override { r_.add("setupFonts", resolution); }
        void activate() override { r_.log.push_back("activate"); }
        void swap() override { r_.log.push_back("swap"); }
        void release() override { r_.log.push_back("release"); }

    private:
        Gl3dRecorder& r_;
    };

    GLPlotWindow::ContextFactory factory() {
        return [this](Window*) -> std::unique_ptr<GLContext> { return std::make_unique<Context>(*this); };
    }

    // Joins the arguments with commas: add("redraw", 7, 0, 1) logs "redraw(7,0,1)". Numbers take
    // the stream's default format, so 1.0 appears as "1" and 1.5 as "1.5".
    template <typename... Args>
    void add(const char* name, Args... args) {
        std::ostringstream out;
        out << name << "(";
        // Empty before the first argument and "," after it, so no comma leads or trails.
        const char* sep = "";
        ((out << sep << args, sep = ","), ...);
        out << ")";
        log.push_back(out.str());
    }
};
