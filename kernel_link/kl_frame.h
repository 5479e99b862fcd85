#pragma once
// The link framing, written once for both ends of a kernel link (KL_Link on the worksheet's
// side, KL_Stream on the kernel server's).  KL_Link.h draws the frames; here are the operations
// over the two byte primitives each end supplies:
//
//   readByte(end)            the next byte 0..255, or -1 when no more will come
//   write(end, bytes, n)     0 when all n bytes were taken, anything else on failure
//
// After a failed write nothing more of that message is written: a frame is either written up
// to its end byte or cut at the failed write, never followed by an end byte that would make a
// cut frame look whole to the reader.  Every operation then answers failure.

#include <string>

#include "tovu/dag.h"

struct KL_FrameEnd {
    int (*readByte)(void* end) = nullptr;
    int (*write)(void* end, const unsigned char* bytes, long count) = nullptr;
    void* end = nullptr;
    // Optional, for ends that read into a buffer: the bytes read in and not yet taken (their
    // count in *count, 0 when the end can read no more), and taking `count` of them, as that
    // many readByte calls would.  A frame found whole among them is decoded in place.
    const unsigned char* (*buffered)(void* end, long* count) = nullptr;
    void (*take)(void* end, long count) = nullptr;
};

// A frame end over any object with readByte() and write(bytes, count), and buffered(&count)
// and take(count) when it has them.
template <class End>
KL_FrameEnd kl_frame_end(End* end) {
    KL_FrameEnd e;
    e.readByte = [](void* p) { return static_cast<End*>(p)->readByte(); };
    e.write = [](void* p, const unsigned char* bytes, long count) {
        return static_cast<End*>(p)->write(bytes, count) == 0 ? 0 : -1;
    };
    if constexpr (requires(End* x, long* n) {
                      x->buffered(n);
                      x->take(long(0));
                  }) {
        e.buffered = [](void* p, long* count) { return static_cast<End*>(p)->buffered(count); };
        e.take = [](void* p, long count) { static_cast<End*>(p)->take(count); };
    }
    e.end = end;
    return e;
}

// The text and its NUL: 0, or -1.
int kl_frame_send_string(const KL_FrameEnd& end, const char* text);
// Reads up to `size` bytes: 0 when a NUL was stored, `size` when size bytes came without one,
// -1 at the end of the input.
int kl_frame_read_string(const KL_FrameEnd& end, char* buffer, int size);
// The end byte 0x01: 0, or -1.
int kl_frame_send_end(const KL_FrameEnd& end);
// 0 when the next byte is the end byte, else -1.
int kl_frame_expect_end(const KL_FrameEnd& end);
// The DAG's text and the end byte: 0; 1 when the DAG cannot be encoded (nothing is written);
// -1 when a write failed (the frame is cut there).
int kl_frame_send_dag(const KL_FrameEnd& end, Dag dag);
// The same frame handed to one write (the text made in `text`, which the caller keeps from one
// frame to the next): 0; 1 when the DAG cannot be encoded (nothing is written); -1 when the
// write failed (nothing more of the frame is written).
int kl_frame_send_dag_whole(const KL_FrameEnd& end, Dag dag, std::string& text);
// The frame of `dag` as kl_frame_send_dag_whole sends it, or the frame of NULL when the DAG
// cannot be encoded, so that a peer waiting for a frame always gets one: 0, or -1 when the
// write failed.  *sent (when given) receives the DAG whose frame was sent.
int kl_frame_send_dag_or_null(const KL_FrameEnd& end, Dag dag, std::string& text, Dag* sent = nullptr);
// One DAG and its end byte; null when the text cannot be read or the end byte is missing.
Dag kl_frame_read_dag(const KL_FrameEnd& end);
// The same for a frame that must be whole: its text runs exactly up to the first end byte
// (the writer puts none inside a text).  Null when the text ends early (the DAG reader would
// otherwise pass over that end byte into the next frame, a byte it skips like any control
// byte) or when anything but the end byte follows the DAG.  After a failure the end is not
// read any further (its reader treats the link as broken): how much was taken then differs
// between a buffered and a byte-by-byte end.
Dag kl_frame_read_whole_dag(const KL_FrameEnd& end);
// A request: the flag byte (0x01 for a non-zero flag, else 0x00), the DAG's text and the end
// byte, handed to one write so that the request leaves in one piece (made in `bytes`, which the
// caller keeps from one request to the next).  0; 1 when the DAG cannot be encoded (nothing is
// written); -1 when the write failed.
int kl_frame_send_request(const KL_FrameEnd& end, int flag, Dag dag, std::string& bytes);

// The empty DONE, INTERFACE_DONE applied to an empty sequence, is the reply that ends every
// statement, and its frame is the same bytes every time: the DAG text writer makes them once,
// kl_frame_send_dag_whole sends them for it, and kl_frame_read_dag, finding them whole among an
// end's buffered bytes, makes the DAG without reading the text (a DAG equal to the one the reader
// would make, in the current area).
bool kl_is_empty_done(const DagWord* reply);
// The interned name INTERFACE_DONE (one node for the whole process).
Dag kl_done_name();
Dag kl_empty_done_new();
const std::string& kl_empty_done_frame();   // the text and the end byte
