// Text runs broken into lines through a window view and its font cache give the same lines as
// through a view that asks the device for every width (a long text, as the font entry measures
// it, summed from its characters' widths): the cache's widths of characters and of short texts
// never change where a line breaks, how wide a piece is or where it sits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/ParagraphLine.h"
#include "document/views/FontCache.h"
#include "document/views/WindowView.h"
#include "tests/document/views/views_fixture.h"

namespace {

using viewtests::ViewsFixture;

// A window view that measures every text on a device of its own in the current entry's font,
// with no width kept anywhere: texts longer than the entry's long-text limit as the sum of their
// characters, texts of 64 K or more in 65,534-byte pieces with each pair across a cut measured
// together, as the entry measures them.
class DeviceView : public WindowView {
public:
    DeviceView(Document* d, OutputDevice* device, FontCache* cache) : WindowView(d, device, cache) {}
    int charWidth(int character) override {
        const char c = char(character & 0xFF);
        return (character & 0xFF) <= 32 ? one(' ') : one(c);
    }
    int textWidth(const char* text, int length) override {
        const std::size_t n = length < 0 ? std::strlen(text) : std::size_t(length);
        if (n < 65536) return measured(text, n);
        constexpr std::size_t kPiece = FontEntry::LONG_TEXT_PIECE;
        long long sum = 0;
        std::size_t at = 0;
        while (n - at > kPiece) {
            sum += measured(text + at, kPiece);
            at += kPiece;
            if (n - at >= 2) sum += measured(text + at, 2) - one(text[at]) - one(text[at + 1]);
        }
        return int(sum + measured(text + at, n - at));
    }
    void textExtent(ExtentRecord& out, const char* text, int length) override {
        out.width = textWidth(text, length);
        out.height = entry()->metrics().lineSpacing;
        out.ascent = entry()->metrics().ascent;
    }

private:
    FontEntry* entry() const { return static_cast<FontEntry*>(currentFont()); }
    int onDevice(const char* text, std::size_t n) {
        if (n == 0) return 0;
        measuring_.setFont(entry()->font());
        return int(measuring_.getTextWidth(String(std::string_view(text, n))));
    }
    int one(char c) { return c == '\0' ? 0 : onDevice(&c, 1); }
    int measured(const char* text, std::size_t n) {
        if (n > std::size_t(entry()->longTextLimit())) {
            long long sum = 0;
            for (std::size_t i = 0; i < n; ++i) sum += one(text[i]);
            return int(sum);
        }
        return onDevice(text, n);
    }
    VirtualDevice measuring_;
};

// One run of a paragraph: its character style (an index into the row's styles, -1 the
// paragraph's) and its text.
struct StyledRun {
    int style;
    std::string text;
};

struct Row {
    const char* name;
    std::vector<StyledRun> runs;
};

// Words of 1 to `longest` letters (Latin-1 letters among them) separated by a blank, with a
// newline, a tab or a run of blanks now and then.
std::string words(std::size_t bytes, int longest, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(1, longest), letter('a', 'z'), gap(0, 99);
    std::string text;
    while (text.size() < bytes) {
        for (int i = length(rng); i > 0; --i) text += gap(rng) == 0 ? char(0xE9) : char(letter(rng));
        const int g = gap(rng);
        text += g < 2 ? "\n" : g < 4 ? "\t" : g < 6 ? "    " : " ";
    }
    return text;
}

class TextBreaksTest : public ViewsFixture {
protected:
    // What the layout gave a paragraph: every line's place and pieces, and every run's pieces.
    struct Lines {
        std::vector<std::vector<int>> lines;
        std::vector<std::vector<int>> runs;
    };

    // Lays the row out at the width through a view of the kind and answers its lines.
    template <class View>
    Lines layOut(const Row& row, const std::vector<int>& styles, int width) {
        auto* d = new Document;
        d->styleSet()->buildDefaultStyles();
        std::vector<int> own;
        for (int s : styles) own.push_back(d->styleSet()->addCharStyle(std::make_unique<CharStyle>(*doc->styleSet()->charStyle(s)), -1));
        auto* root = new SectionElement();
        d->setRoot(root);
        auto* paragraph = new ParagraphElement(0, nullptr);
        std::vector<TextElement*> runs;
        for (const StyledRun& r : row.runs) {
            runs.push_back(new TextElement(r.style < 0 ? -1 : own[std::size_t(r.style)], r.text.data(), int(r.text.size())));
            paragraph->insertChild(runs.back(), nullptr, kInsertAfter);
        }
        root->insertChild(paragraph, nullptr, kInsertAfter);
        FontCache cache;
        Lines out;
        {
            View view(d, &device, &cache);
            view.geometry().setViewSize(width, 600);
            d->setActiveView(&view, width, nullptr);
            for (int i = 0; i < paragraph->lineCount(); ++i) {
                const ParagraphLine& line = *paragraph->lineAt(i);
                std::vector<int> l{line.x, line.y, line.width, line.height()};
                for (const LinePiece& p : line.pieces)
                    l.insert(l.end(), {p.childIndex, p.part, p.x, p.extent.width, p.extent.height, p.extent.ascent});
                out.lines.push_back(std::move(l));
            }
            for (TextElement* run : runs) {
                std::vector<int> r;
                for (const TextPiece& p : run->pieces()) r.insert(r.end(), {p.start, p.length, p.lineIndex, p.pieceIndex});
                out.runs.push_back(std::move(r));
            }
        }
        return out;   // the document went with its last view
    }
};

TEST_F(TextBreaksTest, CachedWidthsBreakAsTheDeviceDoes) {
    // Styles 0..3 of the rows: roman, a larger italic, a bold face, and one that breaks anywhere
    // (line-break mode 2) and one that breaks only at newlines (mode 3).
    std::vector<int> styles{addStyle("DejaVu Sans", 10), addStyle("DejaVu Serif", 14, 1),
                            addStyle("DejaVu Sans", 12, 2, 1), addStyle("DejaVu Sans Mono", 11),
                            addStyle("DejaVu Sans", 9)};
    doc->styleSet()->charStyle(styles[3])->lineBreak = 2;
    doc->styleSet()->charStyle(styles[4])->lineBreak = 3;
    const std::string longWord(700, 'm');
    const Row rows[] = {
        {"short", {{0, "A short line."}}},
        {"empty run between two", {{0, "before "}, {1, ""}, {0, "after"}}},
        {"a word wider than the line", {{0, "lead " + longWord + " tail"}}},
        {"a word wider than the line at the start", {{0, longWord + " tail"}}},
        {"runs of blanks at the breaks", {{0, "one      two         three" + std::string(300, ' ') + "four"}}},
        {"tabs and control characters", {{0, "col\tcol\tcol\x01\x02 end\tand " + words(3000, 9, 3)}}},
        {"newlines, a final one too", {{0, "first\n\nthird\n" + words(2000, 7, 4) + "\n"}}},
        {"styles mixed within lines", {{0, words(900, 8, 5)}, {1, words(700, 11, 6)}, {2, "bold "}, {-1, words(500, 5, 7)}}},
        {"breaks anywhere", {{3, words(4000, 15, 8)}}},
        {"breaks only at newlines", {{4, words(5000, 10, 9)}}},
        {"long words", {{0, words(20000, 60, 10)}}},
        {"huge", {{0, words(std::size_t(96) << 10, 12, 11)}, {1, words(70000, 9, 12)}}},
    };
    for (const Row& row : rows) {
        for (int width : {40, 333, 1200}) {
            const Lines cached = layOut<WindowView>(row, styles, width);
            const Lines device = layOut<DeviceView>(row, styles, width);
            ASSERT_FALSE(cached.lines.empty()) << row.name << " at " << width;
            EXPECT_EQ(cached.lines.size(), device.lines.size()) << row.name << " at " << width;
            for (std::size_t i = 0; i < std::min(cached.lines.size(), device.lines.size()); ++i)
                ASSERT_EQ(cached.lines[i], device.lines[i]) << row.name << " at " << width << ", line " << i;
            EXPECT_EQ(cached.runs, device.runs) << row.name << " at " << width;
        }
    }
}

// A view of a program that is ending: it asks a long layout to stop once `after` questions
// were answered.
class EndingView : public WindowView {
public:
    EndingView(Document* d, OutputDevice* device, FontCache* cache) : WindowView(d, device, cache) {}
    bool layoutStopRequested() override { return ++asked > after; }
    int asked = 0;
    int after = 0;
};

TEST_F(TextBreaksTest, ALongRunStopsBetweenItsLinesWhenTheViewAsks) {
    const std::string text = words(200000, 9, 13);
    struct Case {
        const char* name;
        int after;             // questions answered "go on"
        bool whole;            // the whole text placed
    } cases[] = {{"stopped at once", 0, false}, {"stopped later", 3, false}, {"never stopped", 1 << 30, true}};
    for (const Case& c : cases) {
        auto* d = new Document;
        d->styleSet()->buildDefaultStyles();
        auto* root = new SectionElement();
        d->setRoot(root);
        auto* paragraph = new ParagraphElement(0, nullptr);
        auto* run = new TextElement(-1, text.data(), int(text.size()));
        paragraph->insertChild(run, nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        FontCache cache;
        EndingView view(d, &device, &cache);
        view.after = c.after;
        view.geometry().setViewSize(300, 600);
        d->setActiveView(&view, 300, nullptr);
        const std::vector<TextPiece>& pieces = run->pieces();
        ASSERT_FALSE(pieces.empty()) << c.name;
        const int placed = pieces.back().start + pieces.back().length;
        if (c.whole) {
            EXPECT_EQ(placed, int(text.size())) << c.name;
            EXPECT_GT(view.asked, 0) << c.name;
        } else {
            EXPECT_EQ(pieces.size(), std::size_t(256 * (c.after + 1))) << c.name;
            EXPECT_LT(placed, int(text.size())) << c.name;
            EXPECT_EQ(view.asked, c.after + 1) << c.name;
        }
        // The pieces placed follow each other from the start of the text.
        int next = 0;
        for (const TextPiece& p : pieces) {
            EXPECT_EQ(p.start, next) << c.name;
            next = p.start + p.length;
        }
    }
}

}  // namespace
