// The link framing of both link ends.

#include "kernel_link/kl_frame.h"

#include <cstring>
#include <string>

#include "kernel_link/KL_ByteBuffer.h"
#include "tovu/encode.h"
#include "tovu/sinks.h"
#include "tovu/storage.h"

namespace {

constexpr char DONE_NAME[] = "INTERFACE_DONE";

// The name of the DONE that ends every statement.  Interned names live as long as the process
// and each has one node, so a reply's name node is compared with this one before any text is;
// it is looked up once.
Dag done_name() {
    static const Dag name = dag_name(DONE_NAME);
    return name;
}

int frame_source(void* data) {
    const auto* end = static_cast<const KL_FrameEnd*>(data);
    return end->readByte(end->end);
}

// What `bytes` holds, the DAG's text and the end byte, in one write: 0; 1 when the DAG cannot
// be encoded (nothing is written); -1 when the write failed.
int send_in_one_write(const KL_FrameEnd& end, Dag dag, std::string& bytes) {
    if (!dag_write(dag, sink_append_string, sink_ignore_error, 0, DAG_WRITE_NO_VALUES, &bytes)) return 1;
    bytes.push_back(char(KL_END_BYTE));
    return end.write(end.end, reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size())) == 0 ? 0 : -1;
}

}  // namespace

int kl_frame_send_string(const KL_FrameEnd& end, const char* text) {
    return end.write(end.end, reinterpret_cast<const unsigned char*>(text), long(std::strlen(text)) + 1) == 0 ? 0 : -1;
}

int kl_frame_read_string(const KL_FrameEnd& end, char* buffer, int size) {
    for (int i = 0; i < size; ++i) {
        int c = end.readByte(end.end);
        if (c == -1) return -1;
        buffer[i] = char(c);
        if (c == 0) return 0;
    }
    return size;
}

int kl_frame_send_end(const KL_FrameEnd& end) {
    unsigned char byte = KL_END_BYTE;
    return end.write(end.end, &byte, 1) == 0 ? 0 : -1;
}

int kl_frame_expect_end(const KL_FrameEnd& end) { return end.readByte(end.end) == KL_END_BYTE ? 0 : -1; }

int kl_frame_send_dag(const KL_FrameEnd& end, Dag dag) {
    // The text is made whole first: a DAG that cannot be encoded sends nothing, rather than a
    // broken frame that would leave the two ends out of step.  The bytes go one at a time, as
    // the frame writer (KL_ByteBuffer.h) expects them.
    std::string text;
    if (!dag_write(dag, sink_append_string, sink_ignore_error, 0, DAG_WRITE_NO_VALUES, &text)) return 1;
    for (unsigned char c : text)
        if (end.write(end.end, &c, 1) != 0) return -1;
    return kl_frame_send_end(end);
}

int kl_frame_send_dag_whole(const KL_FrameEnd& end, Dag dag, std::string& text) {
    if (kl_is_empty_done(dag)) {
        const std::string& frame = kl_empty_done_frame();
        return end.write(end.end, reinterpret_cast<const unsigned char*>(frame.data()), long(frame.size())) == 0 ? 0 : -1;
    }
    text.clear();
    return send_in_one_write(end, dag, text);
}

int kl_frame_send_dag_or_null(const KL_FrameEnd& end, Dag dag, std::string& text, Dag* sent) {
    Dag frameOf = dag != nullptr ? dag : dag_NULL;
    int rc = kl_frame_send_dag_whole(end, frameOf, text);
    if (rc == 1) {
        frameOf = dag_NULL;
        rc = kl_frame_send_dag_whole(end, frameOf, text);
    }
    if (sent != nullptr) *sent = frameOf;
    return rc == 0 ? 0 : -1;
}

Dag kl_frame_read_dag(const KL_FrameEnd& end) {
    if (end.buffered) {
        // A frame whose end byte has been read in already is decoded in place, without a call
        // per character.  Its text ends at the first end byte (the writer puts out no byte
        // 0x01), so the text is read from the bytes before it: the same characters the source
        // below would hand out, up to there.  When the DAG is not complete by then, the source
        // below would go on past the end byte (a byte the reader skips), so the frame is read
        // again that way from its start; nothing has been taken yet.
        long count = 0;
        const unsigned char* bytes = end.buffered(end.end, &count);
        const void* endByte = count > 0 ? std::memchr(bytes, KL_END_BYTE, std::size_t(count)) : nullptr;
        if (endByte != nullptr) {
            // The empty DONE that ends every statement comes as the same bytes each time: it is
            // made without reading the text.
            const std::string& done = kl_empty_done_frame();
            const std::size_t frameLength = std::size_t(static_cast<const unsigned char*>(endByte) - bytes) + 1;
            if (frameLength == done.size() && std::memcmp(bytes, done.data(), frameLength) == 0) {
                end.take(end.end, long(frameLength));
                return kl_empty_done_new();
            }
            bool ranOut = false;
            std::size_t taken = 0;
            std::string_view text(reinterpret_cast<const char*>(bytes),
                                  std::size_t(static_cast<const unsigned char*>(endByte) - bytes));
            Dag dag = dag_read_text(text, [](void* ran, long) { *static_cast<bool*>(ran) = true; },
                                    sink_ignore_read_error, nullptr, 0, &ranOut, &taken);
            if (!ranOut) {
                end.take(end.end, long(taken));
                if (dag == nullptr) return nullptr;
                return kl_frame_expect_end(end) == 0 ? dag : nullptr;
            }
        }
    }
    Dag dag = dag_read(frame_source, sink_ignore_read_end, sink_ignore_read_error, nullptr, 0,
                       const_cast<KL_FrameEnd*>(&end));
    if (dag == nullptr) return nullptr;
    return kl_frame_expect_end(end) == 0 ? dag : nullptr;
}

namespace {

// A frame's bytes up to its first end byte, which ends the input (and is taken).
struct WholeFrameSource {
    const KL_FrameEnd* end;
    bool ended = false;
};

int whole_frame_source(void* data) {
    auto* source = static_cast<WholeFrameSource*>(data);
    if (source->ended) return -1;
    const int c = source->end->readByte(source->end->end);
    if (c == KL_END_BYTE || c == -1) {
        source->ended = true;
        return -1;
    }
    return c;
}

}  // namespace

Dag kl_frame_read_whole_dag(const KL_FrameEnd& end) {
    if (end.buffered) {
        long count = 0;
        const unsigned char* bytes = end.buffered(end.end, &count);
        const void* endByte = count > 0 ? std::memchr(bytes, KL_END_BYTE, std::size_t(count)) : nullptr;
        if (endByte != nullptr) {
            const std::size_t textLength = std::size_t(static_cast<const unsigned char*>(endByte) - bytes);
            // The fast path of kl_frame_read_dag decodes a frame found whole; a text that ends
            // early is taken with its end byte here, rather than read on into the next frame.
            bool ranOut = false;
            std::size_t taken = 0;
            const std::string& done = kl_empty_done_frame();
            if (textLength + 1 == done.size() && std::memcmp(bytes, done.data(), done.size()) == 0) return kl_frame_read_dag(end);
            Dag dag = dag_read_text(std::string_view(reinterpret_cast<const char*>(bytes), textLength),
                                    [](void* ran, long) { *static_cast<bool*>(ran) = true; }, sink_ignore_read_error,
                                    nullptr, 0, &ranOut, &taken);
            if (ranOut || dag == nullptr || taken != textLength) {
                end.take(end.end, long(textLength) + 1);
                return nullptr;
            }
            end.take(end.end, long(taken));
            return kl_frame_expect_end(end) == 0 ? dag : nullptr;
        }
    }
    WholeFrameSource source{&end};
    Dag dag = dag_read(whole_frame_source, sink_ignore_read_end, sink_ignore_read_error, nullptr, 0, &source);
    if (source.ended) return nullptr;   // the end byte came before the DAG was whole
    if (dag == nullptr) return nullptr;
    return kl_frame_expect_end(end) == 0 ? dag : nullptr;
}

int kl_frame_send_request(const KL_FrameEnd& end, int flag, Dag dag, std::string& bytes) {
    bytes.assign(1, flag != 0 ? '\x01' : '\x00');
    return send_in_one_write(end, dag, bytes);
}

bool kl_is_empty_done(const DagWord* reply) {
    if (reply == nullptr || dag_type(reply) != DAG_FUNCTION || dag_length(reply) != 3) return false;
    const DagWord* name = dag_op(reply, 1);
    const DagWord* arguments = dag_op(reply, 2);
    return name != nullptr && dag_type(name) == DAG_NAME && arguments != nullptr &&
           dag_type(arguments) == DAG_EXPSEQ && dag_length(arguments) == 1 &&
           (name == done_name() || std::strcmp(dag_text(name), DONE_NAME) == 0);
}

Dag kl_done_name() { return done_name(); }

Dag kl_empty_done_new() { return dag_new2(DAG_FUNCTION, done_name(), dag_new(1, DAG_EXPSEQ)); }

const std::string& kl_empty_done_frame() {
    static const std::string frame = [] {
        OwnedArea area(0, "kl-done-frame");
        StoragePush push(area.get());
        std::string text;
        dag_write(kl_empty_done_new(), sink_append_string, sink_ignore_error, 0, DAG_WRITE_NO_VALUES, &text);
        text.push_back(char(KL_END_BYTE));
        return text;
    }();
    return frame;
}
