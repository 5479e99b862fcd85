// Byte buffers and the frame writer.

#include "kernel_link/KL_ByteBuffer.h"

#include <cstring>

// Stores bytes in one block between a read and a write position, and batches outgoing writes on
// top of it. The writer empties its buffer by whole flushes, so its held count is exactly what is
// still to send.
KL_ByteBuffer::KL_ByteBuffer(int size)
    : size_(size < KL_BUFFER_SIZE ? KL_BUFFER_SIZE : size),
      base_(new unsigned char[std::size_t(size_) + 1]()),
      readPos_(base_.get()),
      writePos_(base_.get()) {}

bool KL_ByteBuffer::put(unsigned char byte) {
    if (held() >= size_) return true;
    *writePos_++ = byte;
    return held() >= size_;
}

unsigned char KL_ByteBuffer::get() {
    unsigned char b = *readPos_++;
    if (readPos_ >= writePos_) reset();
    return b;
}

const char* KL_ByteBuffer::text() {
    *writePos_ = 0;
    return reinterpret_cast<const char*>(readPos_);
}

int KL_FrameWriter::flush() {
    int n = buffer_.held();
    if (n == 0) return 0;
    long sent = raw_(buffer_.base(), n);
    // Reset even after a failed send: those bytes are dropped, not retried.
    buffer_.reset();
    return sent == n ? 0 : -1;
}

int KL_FrameWriter::write(const unsigned char* bytes, long count) {
    if (count < buffer_.freeSpace()) {
        if (count <= 0) return 0;
        std::memcpy(buffer_.writeSpace(), bytes, std::size_t(count));
        buffer_.commit(int(count));
        // Searching the new bytes is enough, since an earlier end byte would already have caused a
        // flush.
        bool end = std::memchr(bytes, KL_END_BYTE, std::size_t(count)) != nullptr;
        return end ? flush() : 0;
    }
    if (flush() != 0) return -1;
    return raw_(bytes, count) == count ? 0 : -1;
}
