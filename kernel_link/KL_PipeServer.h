#pragma once
// KL_PipeServer: the worksheet's end of the link to a kernel server process (kernsrv) over three
// anonymous pipes.  It creates the pipes, starts the server with its ends inherited and the
// environment variable PIPES_TRANSFER_VAR naming them, then speaks the frame protocol of
// KL_Link.h.
//
// | pipe      | direction          | worksheet keeps | server gets |
// |-----------|--------------------|-----------------|-------------|
// | request   | worksheet → server | write end       | read end    |
// | result    | server → worksheet | read end        | write end   |
// | exception | worksheet → server | write end       | read end    |
//
// PIPES_TRANSFER_VAR = "%08X %08X %08X %d": the server's request read end, result write end and
// exception read end (descriptor numbers, upper-case hexadecimal, 8 digits) and the worksheet's
// process id in decimal (the server watches it and ends when the worksheet has gone).
//
// The ends the worksheet keeps are close-on-exec, so the server holds no copy of them: when the
// worksheet closes its request end, or dies, the server sees the end of its input.  SIGPIPE is
// ignored process-wide once a pipe link exists, so a write to a server that has gone fails with
// EPIPE instead of killing the program.
//
// Exception pipe bytes: '1' (0x31) interrupts the running evaluation; 0x00 (written by the
// destructor) stops the server.
//
// Failures make the link dead with a real error code and text: 1 when the pipes cannot be made
// or the server cannot be started (the system's reason in the text), 2 when the server ended
// because its kernel did not start, and otherwise the server's exit status, the signal that
// killed it, or the system error of the failed pipe operation.
//
// Replies are read into a buffer as the pipe gives them (one read takes whatever is waiting, up
// to the buffer's size); a long reply may come in several reads.  The server waits for an answer
// to every reply, INTERFACE_DONE included, before it sends the next one, so the caller answers
// each reply it reads with one sendReply before it reads another or sends the next request.
//
// The answer to the DONE that ends a statement is held, not written: it leaves in the same
// write as the next bytes for the request pipe (the next request), or alone when the link is
// destroyed.  The bytes on the pipe are the same, but the server, which reads that answer
// before it goes back for a request, finds both in one read, and a statement costs one round
// trip between the two processes fewer.  While the answer is held the server says nothing (it
// waits for it); an interrupt then finds no statement running and changes nothing.
//
// Single-threaded: every pipe operation blocks the caller.  The server process is reaped by the
// link (when it is lost) or by a detached waiter after the destructor.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel_link/KL_ByteBuffer.h"
#include "kernel_link/KL_Link.h"

// Splits a command line into words at blanks; double quotes group, a backslash takes the next
// character literally.
std::vector<std::string> kl_split_command_line(const std::string& command);

class KL_PipeServer : public KL_Link {
public:
    // Starts the server named by the descriptor's serverCommand.  Without a command the link is
    // idle with no pipes and becomes dead at its first pipe operation.
    explicit KL_PipeServer(const KL_ConnectInfo& connectInfo);
    ~KL_PipeServer() override;

    int interrupt() override;   // 0, or the system error of the failed write
    // 1 when a reply waits, 0 when none does, 4 when the link is dead; bytes while no statement
    // runs (the link idle) are a fault of the server's that makes the link dead.
    int getServerStatus() override;
    int readByte() override;
    // The replies read in and not yet taken, reading from the pipe first (as readByte would)
    // when none are (none once the link is dead); and taking n of them.  The frame reader
    // decodes a reply found whole there in place.
    const unsigned char* buffered(long* count);
    void take(long count) { readBuffer_.skip(int(count)); }
    int write(const unsigned char* bytes, int count) override;
    // A frame that cannot be read leaves the two ends out of step, so it kills the link.
    Dag readDAG() override;
    // Writes the answer to the reply last read, handed to the frame writer in one piece; NULL
    // in place of null or of an answer that cannot be encoded, since the server waits for a
    // frame.  The answer to a DONE (the link idle again) is held for the next write instead.
    // The DAG written or held, or null when the write failed.
    Dag sendReply(Dag answer) override;

    // Writes all bytes to the request pipe, after the held answer in the same write: the
    // count, or -1 (the link is then dead).
    long writeRaw(const unsigned char* bytes, long count);
    // The bytes of the answer held for the next write (empty when none is).
    const std::string& heldAnswer() const { return heldAnswer_; }

    pid_t serverPid() const { return pid_; }
    // The read end of the result pipe (-1 without pipes), for a caller that waits until a reply
    // can be read.  The descriptor stays the link's.
    int resultDescriptor() const { return resultRead_; }

private:
    // Makes the link dead when it is idle (bytes that belong to no statement); true then.
    bool replyWhileIdle();
    // The server is gone or its pipe failed: reap it when it has ended, and say why.
    void serverLost(int systemError);
    bool havePipes();
    // Reads what the pipe holds into the empty buffer: false (the link dead) when it fails or
    // has ended.
    bool fill();

    int resultRead_ = -1;
    int requestWrite_ = -1;
    int exceptionWrite_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string answerText_;    // sendReply's frame, kept to spare an allocation per answer
    std::string heldAnswer_;    // the frame of the answer to the last DONE, until the next write
    KL_ByteBuffer readBuffer_{KL_BUFFER_SIZE};
    std::unique_ptr<KL_FrameWriter> writer_;
};
