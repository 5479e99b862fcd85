// Entry points, return codes, limits and the pieces under the layouts: options presets, the
// renderer's callbacks, depth and width limits, float formatting, paths and holders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dag_build.h"
#include "fake_device.h"
#include "typeset/devices/charcell.h"
#include "typeset/typeset.h"
#include "typeset/typeset_layout.h"
#include "tovu/encode.h"
#include "tovu/storage.h"

using namespace tb;

namespace {

// Character sink for the tests that want the text back: the user pointer is the std::string to
// append to. Returning 0 asks the renderer to go on; a sink that returns 1 stops it with code 6,
// as refuse_after shows.
int collect(void* u, int ch) {
    static_cast<std::string*>(u)->push_back(char(ch));
    return 0;
}

// ---- render_text_2d return codes -------------------------------------------------------------

TEST(RenderCodes, MissingCharacterSinkIsOne) {
    // The expression is a valid name, so code 1 can come from the null character sink alone.
    EXPECT_EQ(render_text_2d(N("x"), nullptr, nullptr, nullptr, false, nullptr), 1);
}

// State handed to refuse_after through the user pointer, so the test can read afterwards how often
// the sink was called.
struct Refuser {
    int allowed;   // characters accepted before refusing
    int seen = 0;
};

// The refusing call is counted too, because seen is incremented before the result is known. With
// allowed = 3, the calls that find seen at 0, 1 and 2 return 0, the fourth finds 3 and returns 1,
// and seen ends at 4.
int refuse_after(void* u, int) {
    auto* r = static_cast<Refuser*>(u);
    return r->seen++ >= r->allowed ? 1 : 0;
}

TEST(RenderCodes, RefusingSinkStopsWithSix) {
    Dag d = Sum({{Pow(N("x"), I(2)), I(1)}, {I(1), I(1)}});
    // The refusal falls on the first character, on the fourth and on the 31st. The last case needs
    // an expression whose output is longer than 30 characters, indent included; a shorter one
    // would finish with 0 and never meet the refusal.
    for (int allowed : {0, 3, 30}) {
        Refuser r{allowed};
        EXPECT_EQ(render_text_2d(d, nullptr, refuse_after, nullptr, false, &r), 6) << allowed;
        EXPECT_EQ(r.seen, allowed + 1) << "no character after the refusal";
    }
}

// The character sink accepts everything, so code 6 has to come from the attribute sink. A plain
// name is enough to reach it, because a name is drawn italic and so causes a style change.
TEST(RenderCodes, RefusingAttributeSinkStopsWithSix) {
    std::string out;
    auto refuse = [](void*, int) { return 1; };
    EXPECT_EQ(render_text_2d(N("x"), nullptr, collect, refuse, true, &out), 6);
}

TEST(RenderCodes, NullExpressionIsFive) {
    std::string out;
    // Both the code and the empty string matter: a null expression is turned down before any
    // character, even an indent blank or a newline, reaches the sink.
    EXPECT_EQ(render_text_2d(nullptr, nullptr, collect, nullptr, false, &out), 5);
    EXPECT_TRUE(out.empty());
}

TEST(RenderCodes, AttributesMarkStyleChanges) {
    struct Rec {
        std::string text;
    } rec;
    // Both sinks append to the same string, so the expected text also fixes where each style
    // number arrives relative to the characters around it.
    auto ch = [](void* u, int c) {
        static_cast<Rec*>(u)->text.push_back(char(c));
        return 0;
    };
    auto attr = [](void* u, int s) {
        static_cast<Rec*>(u)->text += "<" + std::to_string(s) + ">";
        return 0;
    };
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &o, nullptr);
    // The narrow page keeps the expected string short. "p and q" takes 7 columns, so centring it
    // leaves (20 - 7) / 2 = 6 blanks in front, and those come before the first style number. Style
    // 0 is restored before the newline.
    o.pageWidth = 20;
    // A name is italic (1); the glyph " and " is bold (3), its blanks included.
    Dag d = Bin(DAG_AND, N("p"), N("q"));
    ASSERT_EQ(render_text_2d(d, &o, ch, attr, true, &rec), 0);
    EXPECT_EQ(rec.text, "      <1>p<3> and <1>q<0>\n");
    // Without attributes wanted, none are reported.
    rec.text.clear();
    ASSERT_EQ(render_text_2d(d, &o, ch, attr, false, &rec), 0);
    EXPECT_EQ(rec.text, "      p and q\n");
}

// ---- limits --------------------------------------------------------------------------------------

Dag nested_calls(int depth) {
    // Each level wraps the expression so far as the one argument of f, so depth 2 gives f(f(x)).
    // The loop builds from the inside out, which keeps the construction itself free of deep
    // recursion at depth 10000.
    Dag d = N("x");
    for (int i = 0; i < depth; ++i) d = dag_new2(DAG_FUNCTION, N("f"), dag_new1(DAG_EXPSEQ, d));
    return d;
}

Dag nested_sums(int depth) {
    Dag d = N("x");
    for (int i = 0; i < depth; ++i) {
        // Length 5 is the header word plus four operands, stored as term and coefficient pairs.
        // Depth 1 is 2*x+y, and depth 2 is 2*(2*x+y)+y, so the nesting always runs through operand
        // 1.
        Dag s = dag_new(5, DAG_SUM);
        dag_set_op(s, 1, d);
        dag_set_op(s, 2, I(2));
        dag_set_op(s, 3, N("y"));
        dag_set_op(s, 4, I(1));
        d = s;
    }
    return d;
}

TEST(Limits, DeepNestingIsRefusedWithCodeThree) {
    struct Row { const char* name; Dag dag; int code; };
    const Row rows[] = {
        {"calls 10000", nested_calls(10000), 3},
        {"sums 100000", nested_sums(100000), 3},
        {"calls 200", nested_calls(200), 0},
    };
    for (const Row& r : rows) {
        int code = -1;
        std::string text = render_text_2d_string(r.dag, nullptr, &code);
        EXPECT_EQ(code, r.code) << r.name;
        // Text and code must agree: a refused expression leaves no partial output, and an accepted
        // one has some.
        EXPECT_EQ(text.empty(), r.code != 0) << r.name;
    }
}

// Lists nested `depth` deep, each holding its one inner list twice: printed, 2^depth leaves.
Dag shared_lists(int depth) {
    Dag d = N("x");
    // Both elements are the same pointer, so the DAG grows by a fixed amount per level while its
    // printed form doubles: 16 levels print 65,536 leaves, 6 levels print 64.
    for (int level = 0; level < depth; ++level) d = List({d, d});
    return d;
}

// A table, which no layout handles, is shown as its printed text.
Dag table_of(Dag value) {
    Dag t = hash_new(4);
    // The hash stores plain words, so the key and value pointers are cast on the way in. The
    // finished hash becomes the third operand of the TABLE node.
    hash_insert(reinterpret_cast<DagKey>(N("a")), reinterpret_cast<DagWord>(value), t);
    return dag_new3(DAG_TABLE, nullptr, dag_builtins[BUILTIN_FALSE], t);
}

// A part no layout handles is shown as its printed text, which a small DAG can make out of all
// proportion to itself (an array of empty ranges prints every list down to the empty one, a
// shared part prints at every use); each line of the text is drawn from the whole text.  Such a
// part is refused with code 3, on the fixed-metric device at a narrow page and on the grid.
TEST(Limits, PartsPrintedOutOfProportionAreRefusedWithCodeThree) {
    struct Row { const char* name; Dag dag; int code; };
    std::string error;
    const Row rows[] = {
        // 13 words, no data: ranges 5..46, 0..4, 24..50, 8..15, then an empty one, 47..40.
        // Printed, 45,360 empty lists (148 KB), cut into 8,543 lines at this width.
        {"array of empty ranges", dag_from_text("W.!&O!%9S)zPI", &error), 3},
        {"table of a part shared 2^16 times", table_of(shared_lists(16)), 3},
        {"table of a part shared 2^6 times", table_of(shared_lists(6)), 0},
        // Ranges 5..46, 0..4, 20..24, then an empty one: 1,050 empty lists.
        {"array of a few empty ranges", dag_from_text("W.!&O!%59S)zP", &error), 0},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.dag, nullptr) << r.name << ": " << error;
        // The same code is expected whether or not the device records paths, so the size bound may
        // not depend on that mode.
        for (bool keepPaths : {false, true}) {
            FakeDevice fake;
            fake.setKeepPaths(keepPaths);
            const int code = fake.run(r.dag, 10);
            EXPECT_EQ(code, r.code) << r.name;
            // A value within the bound is laid out and drawn.
            if (code == 0) {
                ASSERT_NE(fake.root(), nullptr) << r.name;
                EXPECT_FALSE(fake.draws().empty()) << r.name;
            }
        }
        int code = -1;
        render_text_2d_string(r.dag, nullptr, &code);
        EXPECT_EQ(code, r.code) << r.name;
    }
}

// Covers breadth where the nested cases cover depth: a flat sum has to succeed however many terms
// it has, up to what the length field allows.
TEST(Limits, WideSumIsLaidOutOverManyLines) {
    const int terms = 65000;   // the most a SUM's length field can hold is 65535 pairs
    Dag s = dag_new(2 * terms + 1, DAG_SUM);
    for (int i = 0; i < terms; ++i) {
        // Pairs start at operand 1, so term i sits at 2i + 1 and its coefficient at 2i + 2; the
        // last one, i = 64999, fills operand 130000. Names repeat after t96, and the coefficients
        // alternate between 1 and -1.
        dag_set_op(s, std::size_t(2 * i + 1), N(("t" + std::to_string(i % 97)).c_str()));
        dag_set_op(s, std::size_t(2 * i + 2), I(i % 2 ? -1 : 1));
    }
    TypesetContext* ctx = typeset_context_new(nullptr);
    ASSERT_EQ(typeset_run(ctx, s, nullptr), 0);
    ASSERT_EQ(typeset_break_lines(ctx), 0);
    ASSERT_NE(ctx->lines, nullptr);
    // A lower bound that counts just four characters a term: 260000 / 79 gives 3291 full lines.
    // The loop below checks the other side, that no line exceeds the default page width of 79.
    EXPECT_GT(ctx->lines->count, 65000 * 4 / 79);
    for (int i = 0; i < ctx->lines->count; ++i) EXPECT_LE(ctx->lines->lines[i].width, 79);
    typeset_context_free(ctx);
}

// ---- context, options, device -------------------------------------------------------------------

TEST(Options, Presets) {
    struct Row { int preset, width, height, first, cont, gap; };
    // Columns are preset, page width, page height, first indent, continuation indent and line gap.
    // Preset 7 shows what a number without page measures gets: zeros there, but still the common
    // values checked after them, such as indentStep 4.
    const Row rows[] = {
        {0, 500, 500, 0, 30, 10}, {1, 79, 24, 2, 8, 1}, {2, 432, 576, 0, 36, 8},
        {5, 432, 576, 0, 36, 8}, {7, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        LayoutOptions o;
        layout_options_init(r.preset, &o, nullptr);
        EXPECT_EQ(o.pageWidth, r.width) << r.preset;
        EXPECT_EQ(o.pageHeight, r.height) << r.preset;
        EXPECT_EQ(o.firstIndent, r.first) << r.preset;
        EXPECT_EQ(o.contIndent, r.cont) << r.preset;
        EXPECT_EQ(o.lineGap, r.gap) << r.preset;
        EXPECT_EQ(o.floatDigits, -1);
        EXPECT_EQ(o.indentStep, 4);
        EXPECT_EQ(o.labelWidth, 20);
    }
    // Interface settings, when given, win over the preset: indentamount 7 replaces the usual
    // indentStep of 4, and labelling is carried over as it is.
    InterfaceSettings s;
    s.indentamount = 7;
    s.labelling = 0;
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &o, &s);
    EXPECT_EQ(o.indentStep, 7);
    EXPECT_EQ(o.labelling, 0);
}

// 42 differs from the codes the other tests expect, so seeing it again shows that it was passed
// through and not translated.
int failing_open(TypesetContext*, const LayoutOptions*) { return 42; }

TEST(Context, FailingDeviceOpenPassesItsCodeThrough) {
    // Works on a copy of the device table, so replacing open here leaves CharCellDevice intact for
    // the other tests.
    TypesetDevice dev = CharCellDevice;
    dev.open = failing_open;
    TypesetContext* ctx = typeset_context_new(&dev);
    EXPECT_EQ(typeset_run(ctx, N("x"), nullptr), 42);
    EXPECT_EQ(ctx->lines, nullptr);
    // Line breaking needs the lines a successful typeset_run leaves in the context. After a failed
    // run there are none, and the call answers 5 without touching them.
    EXPECT_EQ(typeset_break_lines(ctx), 5);
    typeset_context_free(ctx);
}

TEST(Context, KeepPathsMakesNoLabelsAndRecordsPaths) {
    Dag big = Fn("f", {Sum({{N("aaaa"), I(1)}, {N("bbbb"), I(1)}, {N("cccc"), I(1)}, {N("dddd"), I(1)}})});
    // One shared part used four times, together with the labelWidth of 5 set below in place of the
    // preset's 20, gives the first run something to label.
    Dag d = List({big, big, big, big});
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &o, nullptr);
    o.labelWidth = 5;
    LabelOutput out;
    o.labelOutput = &out;
    TypesetContext* ctx = typeset_context_new(nullptr);
    ASSERT_EQ(typeset_run(ctx, d, &o), 0);
    EXPECT_TRUE(out.hasLabels);
    EXPECT_EQ(ctx->pathsAbsent, 1);
    // The switch lives in the context, not in the options, and takes effect at the next
    // typeset_run. That run uses the same LabelOutput, so hasLabels has to be cleared again, not
    // merely left unset.
    ctx->keepPaths = 1;
    ASSERT_EQ(typeset_run(ctx, d, &o), 0);
    EXPECT_FALSE(out.hasLabels);
    EXPECT_EQ(ctx->pathsAbsent, 0);
    // The list's only child is its element sequence, operand 1.
    const TypesetNode* root = ctx->lines->root->node;
    ASSERT_EQ(root->firstCount, 1);
    EXPECT_EQ(path_count(&root->firstArray[0]), 1);
    EXPECT_EQ(path_index(&root->firstArray[0], 0), 1);
    EXPECT_EQ(typeset_first_level_child(&root->firstArray[0], 1), 1);
    typeset_context_free(ctx);
    label_output_free(&out);
}

TEST(Context, SingleLineIsCentredBrokenLinesStartAtIndents) {
    TypesetContext* ctx = typeset_context_new(nullptr);
    ASSERT_EQ(typeset_run(ctx, N("abc"), nullptr), 0);
    ASSERT_EQ(typeset_break_lines(ctx), 0);
    ASSERT_EQ(ctx->lines->count, 1);
    // The default page is 79 wide and the name 3, so the line starts at column 38.
    EXPECT_EQ(ctx->lines->lines[0].x, (79 - 3) / 2);
    // The same context is run again, and its lines then describe the new expression. Of 200 digits
    // at most 79 - 2 = 77 fit on the first line and 79 - 8 = 71 on the next, which leaves at least
    // 52 for a third.
    ASSERT_EQ(typeset_run(ctx, Big(std::string(200, '1')), nullptr), 0);
    ASSERT_EQ(typeset_break_lines(ctx), 0);
    ASSERT_GE(ctx->lines->count, 3);
    EXPECT_EQ(ctx->lines->lines[0].x, 2);
    EXPECT_EQ(ctx->lines->lines[1].x, 8);
    EXPECT_EQ(ctx->lines->lines[0].mode, 0);
    EXPECT_EQ(ctx->lines->lines[1].mode, 1) << "continuation of a cut text";
    typeset_context_free(ctx);
}

TEST(Holder, CopiesAndFrees) {
    Dag d = Sum({{Pow(N("x"), I(2)), I(1)}, {Q(1, 3), I(1)}});
    DagHolder* h = dag_holder_read(d);
    ASSERT_NE(h, nullptr);
    // A different pointer with equal structure shows that the holder owns a copy and does not
    // refer to the caller's DAG.
    EXPECT_NE(h->expression, d);
    EXPECT_TRUE(dag_equal(h->expression, d));
    dag_holder_free(h);
    EXPECT_EQ(dag_holder_read(nullptr), nullptr);
    EXPECT_EQ(dag_holder_read(nested_calls(8000)), nullptr) << "too deep to copy";
}

// A table's keys are DAGs like its values: the copy holds its own, so it stays whole when the
// storage it was read from is freed and reused (the worksheet reader's, for a result record).
TEST(Holder, CopiesATablesKeysWithItsValues) {
    // The table goes through its text form so that it can be read back into a storage area of its
    // own below. Its keys are a sum and a fraction, compound DAGs that a shallow copy would leave
    // pointing into the source.
    const std::string text = [] {
        Dag table = hash_new(4);
        hash_insert(reinterpret_cast<DagKey>(Sum({{N("k"), I(1)}, {I(2), I(1)}})), reinterpret_cast<DagWord>(I(7)), table);
        hash_insert(reinterpret_cast<DagKey>(Q(1, 3)), reinterpret_cast<DagWord>(N("v")), table);
        return dag_to_text(dag_new1(DAG_EXPSEQ, table));
    }();
    // The keys of the table inside a sequence of one.
    auto keysOf = [](const DagWord* seq) {
        // Walks the hash by hand: slots start at word 1 and may be null, and a bucket holds key
        // and value words in turn until a zero key or its end. The test i + 1 < length keeps the
        // value of each pair inside the bucket.
        std::vector<DagWord> keys;
        const DagWord* table = reinterpret_cast<const DagWord*>(seq[1]);
        for (std::size_t b = 1; b < dag_length(table); ++b)
            if (const DagWord* bucket = reinterpret_cast<const DagWord*>(table[b]))
                for (std::size_t i = 1; i + 1 < dag_length(bucket) && bucket[i] != 0; i += 2) keys.push_back(bucket[i]);
        return keys;
    };
    DagHolder* h = nullptr;
    std::string expected;   // the pairs in the order of the table read back
    std::vector<DagWord> sourceKeys;
    {
        // Declaration order matters: push is destroyed before source, so the area is no longer
        // current when it is released. The holder is declared outside the block because it has to
        // outlive both.
        OwnedArea source(0, "source");
        StoragePush push(source.get());
        Dag read = dag_from_text(text);
        ASSERT_NE(read, nullptr);
        expected = dag_to_text(read);
        // These words are used after the area is gone, but just as numbers to compare, never
        // followed as pointers.
        sourceKeys = keysOf(read);
        h = dag_holder_read(read);
        ASSERT_NE(h, nullptr);
    }
    const std::vector<DagWord> heldKeys = keysOf(h->expression);
    ASSERT_EQ(heldKeys.size(), 2u);
    for (DagWord key : heldKeys)
        EXPECT_EQ(std::count(sourceKeys.begin(), sourceKeys.end(), key), 0) << "a key still points into the freed storage";
    // The freed blocks are taken again and overwritten.
    {
        OwnedArea scribble(0, "scribble");
        // Takes 64 blocks of 64 words and fills them with a pattern, so a holder that still
        // pointed into reused memory would no longer encode to the expected text.
        for (int i = 0; i < 64; ++i) std::memset(dag_alloc(scribble.get(), 64), 0xA5, 64 * sizeof(DagWord));
        EXPECT_EQ(dag_to_text(h->expression), expected);
    }
    dag_holder_free(h);
}

// ---- floats --------------------------------------------------------------------------------------

class FloatFormat : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = typeset_context_new(nullptr);
        // These tests call the formatting functions directly, without typeset_run, so the device
        // has to be opened by hand before nodes are made.
        CharCellDevice.open(ctx, nullptr);
    }
    void TearDown() override { typeset_context_free(ctx); }
    std::string linear(Dag f) {
        ctx->linearMode = 1;
        TypesetNode* leaf = typeset_node_new(ctx, DAG_FLOAT, 0);
        TypesetChild slot;
        slot.node = leaf;
        TypesetNode* n = format_float(ctx, leaf, f, 0, true, &slot);
        // A null text means the result was built from several nodes. The marker turns that into a
        // readable mismatch in place of a null pointer.
        return n->text ? n->text : "<composite>";
    }
    TypesetContext* ctx = nullptr;
};

TEST_F(FloatFormat, LinearForms) {
    struct Row { long m, e; int digits; const char* text; };
    // Each value is m * 10^e, and digits = -1 sets no fixed count. The exponent form puts the
    // point before the first digit: 15e9 has two mantissa digits, so it becomes .15 with exponent
    // 9 + 2 = 11. With digits = 3 the mantissa is padded to .150; in the positional form the count
    // applies after the point, as in 12300.000.
    const Row rows[] = {
        {1234567, 0, -1, ".1234567*10^7"}, {123456, 0, -1, "123456."},
        {5, -5, -1, ".00005"}, {5, -6, -1, ".5*10^(-5)"}, {15, 9, -1, ".15*10^11"},
        {15, -11, -1, ".15*10^(-9)"}, {15, 9, 3, ".150*10^11"}, {12345, -2, 1, "123.4"},
        {123, 2, 3, "12300.000"}, {-15, 9, -1, "-.15*10^11"}, {0, 0, -1, "0."},
        {7, 0, 0, "7."},
    };
    for (const Row& r : rows) {
        ctx->floatDigits = r.digits;
        EXPECT_EQ(linear(F(r.m, r.e)), r.text) << r.m << "e" << r.e << " digits " << r.digits;
    }
}

TEST_F(FloatFormat, ExponentFormHasRoomForAnyDigitCount) {
    ctx->floatDigits = 5000;
    std::string t = linear(F(15, 9));
    // One point, 5000 digits and the six characters of "*10^11" make 5007: the two digits of 15
    // are followed by 4998 zeros, so the text buffer must grow with floatDigits.
    ASSERT_EQ(t.size(), std::string(".").size() + 5000 + std::string("*10^11").size());
    EXPECT_EQ(t.substr(0, 4), ".150");
    EXPECT_EQ(t.substr(t.size() - 6), "*10^11");
}

TEST(FloatHardware, SpecialValues) {
    TypesetContext* ctx = typeset_context_new(nullptr);
    CharCellDevice.open(ctx, nullptr);
    struct Row { double v; const char* text; };
    // Hardware floats take another route than format_float and write a zero before the point: 0.5
    // here, where the linear forms above start with the point.
    const Row rows[] = {
        {std::numeric_limits<double>::quiet_NaN(), "undefined"},
        {std::numeric_limits<double>::infinity(), "infinity"},
        {-std::numeric_limits<double>::infinity(), "-infinity"},
        {0.5, "0.5"}, {1.0 / 3.0, "0.33333333333333"},
    };
    for (const Row& r : rows) {
        TypesetNode* leaf = typeset_node_new(ctx, DAG_FLOAT, 0);
        typeset_hfloat_leaf(ctx, leaf, r.v, 0);
        EXPECT_STREQ(leaf->text, r.text);
    }
    typeset_context_free(ctx);
}

TEST(Integers, Digits) {
    TypesetContext* ctx = typeset_context_new(nullptr);
    struct Row { const char* in; bool isSigned; const char* out; };
    // With isSigned false the minus sign is dropped, so -10001 gives 10001. The values with inner
    // and trailing zeros would come out short if a group of digits lost its padding.
    const Row rows[] = {
        {"0", true, "0"}, {"123456789", true, "123456789"}, {"10000", true, "10000"},
        {"-10001", true, "-10001"}, {"-10001", false, "10001"}, {"100000000", true, "100000000"},
    };
    for (const Row& r : rows) EXPECT_STREQ(integer_digits(ctx, Big(r.in), r.isSigned), r.out) << r.in;
    typeset_context_free(ctx);
}

// ---- IntStack, glyph grid ------------------------------------------------------------------------

TEST(IntStackTest, PushPastCapacityKeepsOrderAndPopOnEmptyIsHarmless) {
    IntStack* s = int_stack_new();
    int_stack_pop(s);
    EXPECT_EQ(s->count, 0);
    // Forty pushes force the stack to grow; the values i * 3 differ from their indexes, so a
    // misplaced element shows.
    for (int i = 0; i < 40; ++i) int_stack_push(s, i * 3);
    ASSERT_EQ(s->count, 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(int_stack_get(s, i), i * 3);
    IntStack* c = int_stack_copy(s);
    int_stack_pop(s);
    EXPECT_EQ(s->count, 39);
    EXPECT_EQ(c->count, 40);
    // An index past the end yields -1 and reads nothing, so a stored -1 could not be told apart
    // from it.
    EXPECT_EQ(int_stack_get(s, 99), -1);
    int_stack_free(s);
    int_stack_free(c);
}

TEST(CharGridTest, WritePastWidthIsDroppedWhole) {
    CharGrid g;
    // The argument orders differ: reset takes rows and then columns, put takes the column and then
    // the row. With 5 columns, three characters at column 3 would end at 6 and are dropped, while
    // at column 2 they end exactly at 5.
    g.reset(2, 5);
    g.put(3, 0, "abc", 3, 0);   // would pass the width
    g.put(0, 5, "a", 1, 0);     // no such row
    g.put(2, 1, "xyz", 3, 0);   // fits exactly
    EXPECT_EQ(g.rows[0], "     ");
    EXPECT_EQ(g.rows[1], "  xyz");
}

TEST(CharCell, StretchySymbolShapes) {
    struct Row { int type, height; std::vector<std::string> rows; };
    const Row rows[] = {
        {TS_SUMSIGN, 4, {"----", "\\", "/", "----"}},
        {TS_SUMSIGN, 5, {"-----", "\\", " )", "/", "-----"}},
        {G_SLPAREN, 3, {"/", "|", "\\"}},
        {G_SRPAREN, 3, {"\\", "|", "/"}},
        {TS_SLASH, 3, {"    /", "  /", "/"}},
    };
    for (const Row& r : rows) {
        TypesetContext* ctx = typeset_context_new(nullptr);
        CharCellDevice.open(ctx, nullptr);
        TypesetNode* n = CharCellDevice.glyphNode(ctx, r.type, 0);
        // Sizing comes before the grid is made, because it settles the width and height the grid
        // is built from. The grid must then be set as deviceData before drawSymbol, which writes
        // into it.
        CharCellDevice.sizeSymbol(ctx, n, 0, r.height);
        CharGrid g;
        g.reset(n->height, n->width + 2);
        ctx->deviceData = &g;
        TypesetDrawState st;
        st.ctx = ctx;
        CharCellDevice.drawSymbol(&st, n, 0, 0, 0);
        ASSERT_EQ(g.rows.size(), r.rows.size()) << r.type;
        for (std::size_t i = 0; i < r.rows.size(); ++i) {
            std::string row = g.rows[i];
            // Trailing blanks are trimmed so that the two spare columns do not matter. On an
            // all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which clears the
            // row.
            row.erase(row.find_last_not_of(' ') + 1);
            EXPECT_EQ(row, r.rows[i]) << r.type << " row " << i;
        }
        typeset_context_free(ctx);
    }
}

}  // namespace
