// The framing shared by both link ends: what is written when a write fails part-way, and that
// both ends frame alike.

#include "kernel_link/kl_frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "kernel_link/KL_Link.h"
#include "kernel_link/KL_PipeClient.h"
#include "kl_test_util.h"
#include "tovu/encode.h"
#include "tovu/storage.h"
#include "tests/support/named_rows.h"

namespace {

// Writes land in `output`; the write numbered `failAt` (0-based) fails and every later one
// succeeds again, as a pipe that was momentarily full or interrupted might.
struct FlakyEnd {
    std::string input, output;
    std::size_t pos = 0;
    int writes = 0;
    int failAt = -1;
    int readByte() { return pos < input.size() ? static_cast<unsigned char>(input[pos++]) : -1; }
    int write(const unsigned char* b, long n) {
        if (writes++ == failAt) return -1;
        output.append(reinterpret_cast<const char*>(b), std::size_t(n));
        return 0;
    }
};

// The worksheet's link and the server's stream over the same flaky end.
class FlakyLink : public KL_Link {
public:
    explicit FlakyLink(FlakyEnd& e) : KL_Link(KL_ConnectInfo()), end(e) { setState(KL_IDLE); }
    int interrupt() override { return 0; }
    int getServerStatus() override { return 0; }
    int readByte() override { return end.readByte(); }
    int write(const unsigned char* b, int n) override { return end.write(b, n); }
    FlakyEnd& end;
};
class FlakyStream : public KL_Stream {
public:
    explicit FlakyStream(FlakyEnd& e) : end(e) {}
    int readByte() override { return end.readByte(); }
    int write(const unsigned char* b, long n) override { return end.write(b, n); }
    FlakyEnd& end;
};

Dag deepChain() {
    Dag chain = dag_new0(DAG_STOP);
    for (int i = 0; i < 10000; ++i) chain = dag_new1(DAG_NOT, chain);
    return chain;
}

using kelvo_test::PrintTo;

struct CutRow {
    const char* name;
    bool fails;
    int index;   // of the failing write (one byte each), counted from the end when negative
};

class FrameCut : public ::testing::TestWithParam<CutRow> {};

// A frame cut by a failed write is never closed by an end byte: the reader would take the
// cut text for a whole DAG.
TEST_P(FrameCut, FailedWriteEndsTheFrameThere) {
    const CutRow& row = GetParam();
    Dag dag = kl_parse("f(x, 12345);");
    std::string whole = kl_frame(dag);
    ASSERT_GT(whole.size(), 4u);
    int failAt = !row.fails ? -1 : row.index >= 0 ? row.index : int(whole.size()) + row.index;
    FlakyEnd end;
    end.failAt = failAt;
    int rc = kl_frame_send_dag(kl_frame_end(&end), dag);
    if (!row.fails) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(end.output, whole);
        return;
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(end.output, whole.substr(0, std::size_t(failAt)));
    EXPECT_EQ(end.writes, failAt + 1) << "a write was attempted after the failure";
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameCut,
                         ::testing::Values(CutRow{"whole", false, 0}, CutRow{"first_byte", true, 0},
                                           CutRow{"middle", true, 3}, CutRow{"last_text_byte", true, -2},
                                           CutRow{"end_byte", true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request leaves in one write: flag byte, text and end byte together, so that the frame
// writer does not send the flag byte 0x01 by itself.  A failed write is the only one.
TEST(KLFrame, RequestInOneWrite) {
    Dag dag = kl_parse("f(x, \"\x01\");");
    for (int flag : {0, 1, 7}) {
        for (int failAt : {-1, 0}) {
            FlakyEnd end;
            end.failAt = failAt;
            FlakyLink link(end);
            int rc = link.startEvaluation(dag, flag);
            EXPECT_EQ(end.writes, 1) << flag;
            if (failAt < 0) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(end.output, std::string(1, flag != 0 ? '\x01' : '\0') + kl_frame(dag)) << flag;
            } else {
                EXPECT_EQ(rc, 1);
                EXPECT_EQ(end.output, "");
                EXPECT_EQ(link.state(), KL_DEAD);
            }
        }
    }
    FlakyEnd end;
    FlakyLink link(end);
    EXPECT_EQ(link.startEvaluation(deepChain(), 1), 1);   // cannot be encoded: nothing written
    EXPECT_EQ(end.writes, 0);
    EXPECT_EQ(link.state(), KL_DEAD);
}

TEST(KLFrame, UnencodableDagWritesNothingAtEitherEnd) {
    FlakyEnd end;
    EXPECT_EQ(kl_frame_send_dag(kl_frame_end(&end), deepChain()), 1);
    EXPECT_EQ(end.output, "");
    FlakyLink link(end);
    EXPECT_NE(link.sendDAG(deepChain()), 0);
    EXPECT_EQ(end.output, "");
}

// Both link ends write the same bytes and stop at the same place after a failed write.
TEST(KLFrame, BothEndsFrameAlike) {
    Dag dag = kl_parse("[1, \"two\", x^3];");
    for (int failAt : {-1, 0, 3}) {
        FlakyEnd a, b;
        a.failAt = b.failAt = failAt;
        FlakyLink link(a);
        FlakyStream stream(b);
        int linkRc = link.sendDAG(dag);
        int streamRc = kl_frame_send_dag(kl_frame_end(&stream), dag);
        EXPECT_EQ(a.output, b.output) << failAt;
        EXPECT_EQ(linkRc == 0, streamRc == 0) << failAt;
        for (const char* text : {"", "option"}) {
            FlakyEnd c, d;
            FlakyLink l2(c);
            FlakyStream s2(d);
            EXPECT_EQ(l2.sendString(text), 0);
            EXPECT_EQ(s2.sendString(text), 0);
            EXPECT_EQ(l2.sendEnd(), 0);
            EXPECT_EQ(s2.sendEnd(), 0);
            EXPECT_EQ(c.output, d.output);
            EXPECT_EQ(c.output, std::string(text) + '\0' + '\x01');
        }
    }
}

// The frame in one write carries the bytes of the frame written byte by byte; a failed write
// is the only one (no end byte follows it), and a DAG that cannot be encoded writes nothing.
// The caller's text buffer is reused: what it held before does not reach the frame.
TEST(KLFrame, WholeFrameInOneWrite) {
    std::string text = "left over from an earlier frame";
    for (const char* source : {"1;", "f(x, \"two words\", 3.5, [a, b]);"}) {
        Dag dag = kl_parse(source);
        for (int failAt : {-1, 0}) {
            FlakyEnd end;
            end.failAt = failAt;
            int rc = kl_frame_send_dag_whole(kl_frame_end(&end), dag, text);
            EXPECT_EQ(end.writes, 1) << source;
            if (failAt < 0) {
                EXPECT_EQ(rc, 0) << source;
                EXPECT_EQ(end.output, kl_frame(dag)) << source;
            } else {
                EXPECT_EQ(rc, -1) << source;
                EXPECT_EQ(end.output, "") << source;
            }
        }
    }
    FlakyEnd end;
    EXPECT_EQ(kl_frame_send_dag_whole(kl_frame_end(&end), deepChain(), text), 1);
    EXPECT_EQ(end.writes, 0);
}

// An end that reads into a buffer, `window` bytes at most at a time, and offers the frame
// reader what it holds (reading first when it holds nothing).
struct BufferedEnd {
    std::string input;
    std::size_t pos = 0, held = 0;   // input[pos, pos + held) is read in and not yet taken
    std::size_t window = 4096;
    int byteCalls = 0;
    void fill() {
        if (held == 0) held = std::min(window, input.size() - pos);
    }
    int readByte() {
        ++byteCalls;
        fill();
        if (held == 0) return -1;
        --held;
        return static_cast<unsigned char>(input[pos++]);
    }
    int write(const unsigned char*, long) { return -1; }
    const unsigned char* buffered(long* count) {
        fill();
        *count = long(held);
        return reinterpret_cast<const unsigned char*>(input.data() + pos);
    }
    void take(long count) {
        pos += std::size_t(count);
        held -= std::size_t(count);
    }
};

// Reading frames from an end's buffer gives what reading byte by byte gives: the same DAGs or
// failures, and the same bytes taken, whether the frame is whole in the buffer or not.
TEST(KLFrame, FramesReadInPlaceAsByteByByte) {
    const std::string one = kl_frame(kl_parse("1;"));
    const std::string call = kl_frame(kl_parse("f(x, \"two words\", 3.5, [a, b]);"));
    const std::string callText = call.substr(0, call.size() - 1);
    const std::string done = kl_frame(kl_reply("DONE", {}));
    const std::string doneText = done.substr(0, done.size() - 1);
    struct Row {
        const char* name;
        std::string input;
        std::size_t window;
    };
    const Row rows[] = {
        {"whole frames", one + call + one, 4096},
        {"frames split between reads", call + one + call, 5},
        {"a byte before the end byte", callText + "x\x01" + one, 4096},
        {"line break before the end byte", callText + "\n\x01" + one, 4096},
        {"cut frame, the next one follows", callText.substr(0, callText.size() - 1) + one + one, 4096},
        {"malformed text", std::string("7&\"\"\"#%\"x") + "\x7f" + "\x01" + one, 4096},
        {"bad back reference", std::string(",&%\"xGF!\x01") + one, 4096},
        {"NUL inside", std::string("7&\"\"\0#\x01") + one, 4096},
        {"no end byte at the end", callText, 4096},
        {"end byte only", std::string("\x01") + one, 4096},
        {"empty DONEs among frames", done + one + done + done, 4096},
        {"empty DONEs split between reads", one + done + done, 7},
        {"DONE with an argument", kl_frame(kl_reply("DONE", {dag_of_int(1)})) + done, 4096},
        {"a byte after the empty DONE's text", doneText + "x\x01" + done, 4096},
        {"the empty DONE's text cut short", doneText.substr(0, doneText.size() - 1) + "\x01" + done, 4096},
    };
    for (const Row& r : rows) {
        BufferedEnd buffered;
        buffered.input = r.input;
        buffered.window = r.window;
        FlakyEnd plain;
        plain.input = r.input;
        for (int frame = 0; frame < 4; ++frame) {
            Dag a = kl_frame_read_dag(kl_frame_end(&buffered));
            Dag b = kl_frame_read_dag(kl_frame_end(&plain));
            ASSERT_EQ(a == nullptr, b == nullptr) << r.name << " frame " << frame;
            if (a != nullptr) {
                EXPECT_TRUE(dag_equal(a, b)) << r.name << " frame " << frame;
            }
            EXPECT_EQ(buffered.pos, plain.pos) << r.name << " frame " << frame;
        }
    }
    // A frame whole in the buffer is decoded there: the only byte read one by one is its end byte.
    BufferedEnd end;
    end.input = one + call;
    ASSERT_NE(kl_frame_read_dag(kl_frame_end(&end)), nullptr);
    EXPECT_EQ(end.pos, one.size());
    EXPECT_EQ(end.byteCalls, 1);
}

// A frame read whole ends at its first end byte: a text cut short there is no frame (the DAG
// reader alone passes over the end byte into the next frame, as over any control byte, and
// would make one frame of the two), and neither is a text with anything after its DAG.  Whole
// frames read as kl_frame_read_dag reads them.  Byte by byte and from a buffer alike.
TEST(KLFrame, AFrameReadWholeEndsAtItsFirstEndByte) {
    const std::string one = kl_frame(kl_parse("1;"));
    const std::string call = kl_frame(kl_parse("f(x, \"two words\", 3.5, [a, b]);"));
    const std::string callText = call.substr(0, call.size() - 1);
    const std::string done = kl_frame(kl_reply("DONE", {}));
    struct Row {
        const char* name;
        std::string input;
        std::vector<std::string> frames;   // what each read gives: the frame read, or "" for none
    };
    const Row rows[] = {
        {"whole frames", one + call + done, {one, call, done}},
        {"a text cut short before the end byte", callText.substr(0, 10) + "\x01" + one, {""}},
        {"a byte after the DAG", callText + "x\x01" + one, {""}},
        {"a line break after the DAG", callText + "\n\x01" + one, {""}},
        {"the end of input inside a text", callText, {""}},
    };
    for (const Row& r : rows) {
        for (std::size_t window : {std::size_t(4096), std::size_t(5)}) {
            BufferedEnd buffered;
            buffered.input = r.input;
            buffered.window = window;
            FlakyEnd plain;
            plain.input = r.input;
            for (std::size_t i = 0; i < r.frames.size(); ++i) {
                for (bool useBuffer : {true, false}) {
                    SCOPED_TRACE(std::string(r.name) + (useBuffer ? ", from a buffer of " + std::to_string(window) : ", byte by byte") +
                                 ", frame " + std::to_string(i));
                    Dag d = useBuffer ? kl_frame_read_whole_dag(kl_frame_end(&buffered)) : kl_frame_read_whole_dag(kl_frame_end(&plain));
                    EXPECT_EQ(d ? kl_frame(d) : std::string(), r.frames[i]);
                }
            }
            if (r.frames.back() != "") {
                EXPECT_EQ(buffered.pos, plain.pos) << r.name;
            }
        }
    }
}

// The empty DONE that ends every statement is sent as the bytes the writer makes for it and
// read back, from an end's buffer, as the DAG the reader makes of them, in the current area;
// other replies, DONE with arguments or names like it included, are written as before.
TEST(KLFrame, EmptyDoneFrameIsTheWritersFrame) {
    Dag attributed = dag_new(4, DAG_FUNCTION);
    dag_set_op(attributed, 1, dag_name("INTERFACE_DONE"));
    dag_set_op(attributed, 2, dag_new(1, DAG_EXPSEQ));
    dag_set_op(attributed, 3, kl_parse("x;"));
    struct Row {
        const char* name;
        Dag reply;
        bool empty;
    };
    const Row rows[] = {
        {"empty DONE", kl_reply("DONE", {}), true},
        {"made by the link", kl_empty_done_new(), true},
        {"DONE with an argument", kl_reply("DONE", {dag_of_int(1)}), false},
        {"DONE with attributes", attributed, false},
        {"a longer name", kl_reply("DONEX", {}), false},
        {"another stream", kl_reply("RESULT", {}), false},
        {"not a function", dag_name("INTERFACE_DONE"), false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(kl_is_empty_done(r.reply), r.empty) << r.name;
        FlakyEnd end;
        std::string text;
        EXPECT_EQ(kl_frame_send_dag_whole(kl_frame_end(&end), r.reply, text), 0) << r.name;
        EXPECT_EQ(end.output, kl_frame(r.reply)) << r.name;
        EXPECT_EQ(end.writes, 1) << r.name;
        if (r.empty) {
            EXPECT_EQ(end.output, kl_empty_done_frame()) << r.name;
        }
    }
    EXPECT_FALSE(kl_is_empty_done(nullptr));

    OwnedArea area(0, "done-test");
    StoragePush push(area.get());
    BufferedEnd end;
    end.input = kl_empty_done_frame() + kl_empty_done_frame();
    Dag read = kl_frame_read_dag(kl_frame_end(&end));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(end.pos, kl_empty_done_frame().size());
    EXPECT_EQ(end.byteCalls, 0);
    EXPECT_TRUE(kl_is_empty_done(read));
    EXPECT_TRUE(dag_equal(read, dag_from_text(kl_empty_done_frame().substr(0, kl_empty_done_frame().size() - 1))));
    StorageExtents extents(area.get());
    EXPECT_TRUE(extents.holds(read));
    EXPECT_TRUE(extents.holds(dag_op(read, 2)));
    EXPECT_NE(kl_frame_read_dag(kl_frame_end(&end)), read);   // each read makes its own
}

TEST(KLFrame, ReadDagAfterACutFrameFindsNoEndByte) {
    // What a cut frame looks like to the reader: the text stops, the next frame's bytes follow.
    FlakyEnd end;
    std::string whole = kl_frame(dag_of_int(42));
    end.input = whole.substr(0, whole.size() - 1) + kl_frame(dag_of_int(7));
    EXPECT_EQ(kl_frame_read_dag(kl_frame_end(&end)), nullptr);
}

}  // namespace
