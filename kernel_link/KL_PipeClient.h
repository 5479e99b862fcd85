#pragma once
// The kernel server's end of the pipe link: KL_Stream (byte, string, end-byte framing) and
// KL_PipeClient over the three descriptors that the worksheet's KL_PipeServer hands down in
// PIPES_TRANSFER_VAR.  The wire format is the one KL_Link.h draws, seen from the other side:
//
// | pipe      | when                         | bytes                                          |
// |-----------|------------------------------|------------------------------------------------|
// | request   | once, before any request     | count "%d" NUL, that many texts each NUL, 0x01 |
// | request   | a request                    | flag byte (0x00 flag 0, any other flag 1), DAG text, 0x01 |
// | request   | the answer to each reply     | DAG text, 0x01                                 |
// | result    | each reply of the kernel     | DAG text, 0x01                                 |
// | exception | any time                     | 0x00 stop, any other byte interrupt            |
//
// Bytes are read as unsigned values, so every byte value is data and -1 means only "no more".
// Every reply is one exchange: its frame leaves in one write, and the server reads the answer
// before it sends anything more.  A request arrives in one write, behind the answer to the DONE
// of the statement before it (the worksheet holds that answer until then, so one read usually
// takes both); one read takes what the pipe holds, up to the buffer's size.
//
// Two threads of the client's own watch the outside (both detached, never stopped):
//   exception thread  reads the exception pipe: a non-zero byte sets `interrupted` and raises
//                     SIGINT on that thread; a 0 byte waits 1000 ms and raises SIGTERM.
//   watch thread      every 10 s checks that the worksheet process (the pid in the variable)
//                     still exists and raises SIGTERM each time it does not.
// What the signals do is the server's choice (kernsrv/KernelServer.h); the handlers run on the
// raising thread and call only async-signal-safe code, such as wake() below.
//
// All request and result pipe traffic happens on one thread (the server's request thread).
// A read of the request pipe is a plain blocking read (no poll before it: the round trip of a
// statement pays nothing but its read and write).  It returns when bytes arrive, the pipe ends,
// or wake() is called (the stop path), which makes the client dead so that the request thread
// comes back.  wake() cannot be lost between the check of the flag and the read: it first puts
// an ended pipe in the request descriptor's place, so that any read started after it finds the
// end of the input at once, and then, when the reader is inside a read (which may have started
// on the request pipe and would wait on), sends the reader KL_WAKE_SIGNAL, whose handler does
// nothing: the read is interrupted, and repeated on the ended pipe.  The flag `reading_` and
// the flag `woken_` are each set before the other is looked at, so either the reader sees the
// wake before its read or the waker sees the read.  The signal is sent only while the reader is
// in its read (it may land just after, during a stop only; its handler is installed with
// SA_RESTART and does nothing).

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

#include "kernel_link/KL_ArgList.h"
#include "kernel_link/KL_ByteBuffer.h"
#include "tovu/dag.h"

class KL_Stream {
public:
    KL_Stream() = default;
    virtual ~KL_Stream() = default;
    KL_Stream(const KL_Stream&) = delete;
    KL_Stream& operator=(const KL_Stream&) = delete;

    virtual int readByte() = 0;                                   // 0..255, or -1
    virtual int write(const unsigned char* bytes, long count) = 0; // 0 or -1
    virtual int sendString(const char* text);                     // 0 or -1
    // 0 when a NUL was stored, size when size bytes came without one, -1 at the end.
    virtual int readString(char* buffer, int size);
    virtual int sendEnd();                                        // 0 or -1
    virtual int expectEnd();                                      // 0 when the byte is 0x01

    int requestFlag = 0;                // 1 when the last flag byte was not 0
    std::atomic<int> interrupted{0};    // set by the exception thread, cleared per request
    std::atomic<int> dead{0};           // every operation fails once set
    int errorCode = 0;                  // 3/4/5 after a failed construction, else errno of a failure
};

// What PIPES_TRANSFER_VAR holds.  parse answers false unless the text is exactly four numbers
// (three hexadecimal descriptors of at most 8 digits, one decimal pid) separated by blanks and
// the descriptors are non-negative.
struct KL_PipeHandles {
    int request = -1;
    int result = -1;
    int exception = -1;
    long parent = 0;
    static bool parse(const char* text, KL_PipeHandles* out);
};

// Interrupts the request thread's read for wake(); nothing else in the server uses it.
constexpr int KL_WAKE_SIGNAL = SIGURG;

class KL_PipeClient : public KL_Stream {
public:
    // transferValue: the variable's value (null: read it from the environment).  errorCode 3
    // when it is missing, malformed or names descriptors that are not open pipes (nothing is
    // read, written or closed then), 4 or 5 when a watch thread cannot start.
    explicit KL_PipeClient(const char* name, const char* transferValue = nullptr);
    ~KL_PipeClient() override;

    int readByte() override;
    // The requests read in and not yet taken, reading from the pipe first (as readByte would)
    // when none are (none once dead); and taking n of them.  The frame reader decodes a request
    // found whole there in place.
    const unsigned char* buffered(long* count);
    void take(long count) { readBuffer_.skip(int(count)); }
    // Whether bytes have been read in and not yet taken (no read is made).
    bool holdsBytes() const { return readBuffer_.available() > 0; }
    int write(const unsigned char* bytes, long count) override;
    long writeRaw(const unsigned char* bytes, long count);

    // 0 or -1.  The frame (text and end byte) reaches the frame writer in one piece and is
    // sent with its end byte.
    int sendDAG(Dag dag);
    // A frame read whole (kl_frame_read_whole_dag).  Null when dead; a frame that does not read
    // makes the client dead, so that what follows it is never read as a request.
    Dag readDAG();
    // The flag byte (any byte; not 0 sets requestFlag) and a frame read whole
    // (kl_frame_read_whole_dag); null ends the request loop.
    Dag readRequest();
    // 0; 1 when already dead; -1 when a text cannot be read (or fills 2048 bytes without NUL);
    // else expectEnd's result.
    int receiveArguments(KL_ArgList& list);

    // Async-signal-safe: makes a blocked or later read fail so that the request thread returns.
    void wake();
    bool woken() const { return woken_.load() != 0; }

    const KL_PipeHandles& handles() const { return handles_; }

private:
    static void exceptionThread(KL_PipeClient* self);
    static void watchThread(KL_PipeClient* self);
    bool parentGone() const;
    // Reads what the request pipe holds into the empty buffer: false (dead) when the read
    // fails, finds the end or was woken.
    bool fill();

    KL_PipeHandles handles_;
    int endedRead_ = -1;                     // the read end of a pipe whose write end is closed
    std::atomic<int> woken_{0};
    std::atomic<int> reading_{0};            // the reader is in (or about to enter) a read
    std::atomic<pid_t> readerThread_{0};     // the thread that reads, once it has read
    bool parentWasDirect_ = false;   // the server's own parent was the worksheet at start
    KL_ByteBuffer readBuffer_{KL_BUFFER_SIZE};
    KL_FrameWriter writer_;
    std::string frameText_;   // sendDAG's frame, kept to spare an allocation per reply
    unsigned lastReadCount_ = 0;
};
