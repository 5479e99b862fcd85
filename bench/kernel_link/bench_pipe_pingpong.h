#pragma once
// The anchor of the kernel server's round trip: a bare pipe ping-pong between two processes.
// The child reads a message of `size` bytes from one pipe and writes it back on another; one
// round trip is the parent's write and its read of the whole echo.  Nothing else runs on either
// side, so its rate is the most a request-and-reply link over two pipes could reach on the
// machine at that moment.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

class PipePingPong {
public:
    explicit PipePingPong(int size) : message_(std::size_t(size), 'm') {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0) return;
        if (::pipe(toParent) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        // The child's buffer is made before the fork: the child calls nothing but read, write
        // and _exit (other threads of this process may hold the allocator's lock).
        std::vector<char> echoBuffer(static_cast<std::size_t>(size));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            echo(toChild[0], toParent[1], echoBuffer);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        if (pid_ < 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            return;
        }
        write_ = toChild[1];
        read_ = toParent[0];
    }
    ~PipePingPong() {
        if (write_ >= 0) ::close(write_);   // the child's read ends, and so does the child
        if (read_ >= 0) ::close(read_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    PipePingPong(const PipePingPong&) = delete;
    PipePingPong& operator=(const PipePingPong&) = delete;

    bool ok() const { return write_ >= 0 && read_ >= 0; }

    // One round trip; false when the child has gone.
    bool roundTrip() {
        if (::write(write_, message_.data(), message_.size()) != ssize_t(message_.size())) return false;
        return readAll(read_, message_.data(), message_.size());
    }

private:
    static bool readAll(int fd, char* buffer, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(fd, buffer + got, n - got);
            if (r <= 0) return false;
            got += std::size_t(r);
        }
        return true;
    }
    static void echo(int in, int out, std::vector<char>& buffer) {
        while (readAll(in, buffer.data(), buffer.size()))
            if (::write(out, buffer.data(), buffer.size()) != ssize_t(buffer.size())) return;
    }

    std::vector<char> message_;
    pid_t pid_ = -1;
    int write_ = -1;
    int read_ = -1;
};
