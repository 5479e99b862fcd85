// The worksheet record writer: escaping, wrapping and the three kinds of sink.
#include "document/records/KWorksheetWriter.h"

#include <cctype>
#include <cmath>
#include <cfloat>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include "document/records/WorksheetFileError.h"
#include "tovu/encode.h"
#include "tovu/errors.h"

namespace {
// Pending output is handed on once it reaches 65536 bytes. The test runs after a whole piece was
// appended, so pending_ can pass this size by about the length of that piece.
constexpr std::size_t DRAIN_AT = 1 << 16;
}

KWorksheetWriter::KWorksheetWriter() = default;

// Text still pending is written here, so a stream given to openStream() has to outlive the writer.
// With a memory sink pending_ is empty and drain() returns at once.
KWorksheetWriter::~KWorksheetWriter() {
    if (!bad_) {
        try {
            drain();
        } catch (...) {
            // A destructor reports nothing; callers that care call flush() first.
        }
    }
    if (file_) std::fclose(file_);
}

// Pending text of the earlier sink is discarded, not written; a caller that still needs it flushes
// or closes before opening again.
bool KWorksheetWriter::open(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    borrowed_ = nullptr;
    memory_.clear();
    pending_.clear();
    column_ = 0;
    lastChar_ = 0;
    inString_ = inTextString_ = false;
    fileName_ = path;
    written_ = 0;
    sinkKind_ = 0;
    // Update mode lets getBuffer() read the file back; binary mode keeps the C library from
    // changing the line ends that emit() stores itself.
    file_ = std::fopen(path.c_str(), "w+b");
    bad_ = file_ == nullptr;
    // Kind 1 with neither file nor stream, together with bad_, makes flush() raise and keeps
    // getBuffer() from answering memory text.
    if (!file_) sinkKind_ = 1;
    return file_ != nullptr;
}

void KWorksheetWriter::openMemory() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    borrowed_ = nullptr;
    memory_.clear();
    pending_.clear();
    fileName_.clear();
    sinkKind_ = 2;
    bad_ = false;
    written_ = 0;
    column_ = 0;
    lastChar_ = 0;
    inString_ = inTextString_ = false;
}

void KWorksheetWriter::openStream(std::ostream& out) {
    // Does the common reset. It also clears borrowed_ and bad_, so the assignments below have to
    // follow it.
    openMemory();
    borrowed_ = &out;
    sinkKind_ = 1;
    bad_ = !out.good();
}

// A failure is only noted in bad_; flush() and the next piece() turn it into a raise, close() into
// a false answer.
void KWorksheetWriter::drain() {
    if (pending_.empty()) return;
    if (file_) {
        if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) bad_ = true;
    } else if (borrowed_) {
        borrowed_->write(pending_.data(), std::streamsize(pending_.size()));
        if (!borrowed_->good()) bad_ = true;
    } else {
        // Text written after close() has released the file ends up here: no sink is left, so the
        // loss counts as a failure.
        bad_ = true;
    }
    pending_.clear();
}

void KWorksheetWriter::flush() {
    if (sinkKind_ == 2) return;
    if (!bad_) drain();
    if (!bad_ && file_ && std::fflush(file_) != 0) bad_ = true;
    if (!bad_ && borrowed_) {
        borrowed_->flush();
        if (!borrowed_->good()) bad_ = true;
    }
    if (bad_) raiseWorksheetError(WORKSHEET_ERROR_OUTPUT);
}

// The file is closed even when an earlier write failed, so its handle is released either way. bad_
// is kept, so a later close() does not forget the failure.
bool KWorksheetWriter::close() {
    if (!bad_) drain();
    if (file_) {
        if (std::fflush(file_) != 0) bad_ = true;
        if (std::fclose(file_) != 0) bad_ = true;
        file_ = nullptr;
    } else if (borrowed_ && !bad_) {
        borrowed_->flush();
        if (!borrowed_->good()) bad_ = true;
    }
    return !bad_;
}

std::string KWorksheetWriter::getBuffer() {
    if (sinkKind_ == 2) return memory_;
    if (file_) {
        // Everything pending must be in the file before ftell() measures it. This raises when the
        // sink has gone bad.
        flush();
        long here = std::ftell(file_);
        std::string text;
        if (here > 0) {
            std::string raw(static_cast<std::size_t>(here), '\0');
            std::rewind(file_);
            std::size_t got = std::fread(raw.data(), 1, raw.size(), file_);
            raw.resize(got);
            // Read back as text: CR LF is one line break.
            text.reserve(raw.size());
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // "a", CR, LF, "b" comes back as "a", LF, "b"; a CR with no LF after it is kept.
                if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
                text.push_back(raw[i]);
            }
            // Later writes must continue at the old end. The C library also needs a positioning
            // call when a stream turns from reading to writing.
            std::fseek(file_, here, SEEK_SET);
        }
        return text;
    }
    return {};
}

void KWorksheetWriter::emit(const char* text, std::size_t n) {
    // Counted before any CR is added: "ab" and a line feed add 3 here, although a file stores 4
    // bytes.
    written_ += n;
    if (sinkKind_ == 2) {
        memory_.append(text, n);
        return;
    }
    if (file_) {
        // Text-mode file: every line feed is stored as CR LF.
        for (std::size_t i = 0; i < n; ++i) {
            if (text[i] == '\n') pending_.push_back('\r');
            pending_.push_back(text[i]);
        }
    } else {
        pending_.append(text, n);
    }
    if (pending_.size() >= DRAIN_AT) drain();
}

// All column bookkeeping happens here; emit() knows nothing of it. At column 67 the piece "12 "
// ends at 70 and stays on the line; at column 68 it would reach 71, so a line feed goes first and
// the column becomes 3.
void KWorksheetWriter::piece(const char* text, std::size_t n) {
    if (n == 0) return;
    if (bad_) raiseWorksheetError(WORKSHEET_ERROR_OUTPUT);
    if (!inTextString_ && column_ + long(n) > WRAP_COLUMN) {
        // Sent through emit(), so the marker itself is not counted in the column. The cast is
        // needed because isspace() is undefined for negative values.
        if (inString_ && std::isspace(static_cast<unsigned char>(lastChar_))) emit("\\+", 2);
        emit("\n", 1);
        column_ = 0;
    }
    emit(text, n);
    lastChar_ = text[n - 1];
    if (lastChar_ == '\n') column_ = 0;
    else column_ += int(n);
}

KWorksheetWriter& KWorksheetWriter::writeRaw(const char* text, long length) {
    if (!text) return *this;
    std::size_t n = length < 0 ? std::strlen(text) : std::size_t(length);
    piece(text, n);
    return *this;
}

// Each escape is passed on as one piece, so a line break cannot fall inside it.
void KWorksheetWriter::writeEscapedChar(unsigned char byte) {
    char buffer[5];
    switch (byte) {
    case '\n':
        piece("\\n", 2);
        return;
    case '"': case '\\': case '{': case '}':
        buffer[0] = '\\';
        buffer[1] = char(byte);
        piece(buffer, 2);
        return;
    default:
        break;
    }
    if (std::isprint(byte)) {
        buffer[0] = char(byte);
        piece(buffer, 1);
        return;
    }
    buffer[0] = '\\';
    // Three octal digits, highest first: byte 233 gives 3, 5 and 1, written as \351.
    buffer[1] = char('0' + ((byte >> 6) & 7));
    buffer[2] = char('0' + ((byte >> 3) & 7));
    buffer[3] = char('0' + (byte & 7));
    piece(buffer, 4);
}

// Null text gives an empty string. With an explicit length, zero bytes inside the text are kept
// and written as \000.
KWorksheetWriter& KWorksheetWriter::writeQuoted(const char* text, long length) {
    std::size_t n = 0;
    if (text) n = length < 0 ? std::strlen(text) : std::size_t(length);
    // Written before the flags are set, so a wrap may still come before the opening quote but not
    // after it.
    piece("\"", 1);
    inString_ = inTextString_ = true;
    for (std::size_t i = 0; i < n; ++i) writeEscapedChar(static_cast<unsigned char>(text[i]));
    // The flags drop only after this piece; otherwise the closing quote could be moved to a new
    // line.
    piece("\" ", 2);
    inString_ = inTextString_ = false;
    return *this;
}

namespace {
struct EscapeSink {
    KWorksheetWriter* writer;
    bool failed = false;
};
// Callback for dag_write(); data is the EscapeSink handed over as its last argument.
void escapeChar(void* data, int ch) {
    auto* sink = static_cast<EscapeSink*>(data);
    sink->writer->writeEscapedChar(static_cast<unsigned char>(ch));
}
void escapeError(void* data, const char*) { static_cast<EscapeSink*>(data)->failed = true; }
}  // namespace

KWorksheetWriter& KWorksheetWriter::writeExpression(const DagWord* dag) {
    piece("\"", 1);
    // inTextString_ stays false, so piece() may wrap between the characters of the encoding.
    inString_ = true;
    EscapeSink sink{this};
    try {
        TovuHandlerGuard guard;
        dag_write(dag, escapeChar, escapeError, 0, 0, &sink);
    } catch (const TovuError&) {
        sink.failed = true;
    } catch (...) {
        // A failed output raised inside the callback passes through here. Without the reset, later
        // pieces would be wrapped as if still inside a string.
        inString_ = false;
        throw;
    }
    // A DAG the encoding cannot hold leaves what was written; the string is still closed so
    // the record stays readable.
    piece("\" ", 2);
    inString_ = false;
    return *this;
}

KWorksheetWriter& KWorksheetWriter::writeDouble(double value) {
    // "%f" of a non-finite value ("nan", "inf") could not be read back; such values are
    // written as 0 and the largest finite double of their sign.
    if (std::isnan(value)) value = 0;
    else if (std::isinf(value)) value = value > 0 ? DBL_MAX : -DBL_MAX;
    // The longest result is the negative DBL_MAX: sign, 309 digits, point, six decimals and the
    // blank make 318 characters.
    char buffer[400];
    int n = std::snprintf(buffer, sizeof buffer, "%f ", value);
    piece(buffer, std::size_t(n));
    return *this;
}

KWorksheetWriter& KWorksheetWriter::writeLong(long value) {
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%ld ", value);
    piece(buffer, std::size_t(n));
    return *this;
}

KWorksheetWriter& KWorksheetWriter::writeInt(int value) {
    char buffer[24];
    int n = std::snprintf(buffer, sizeof buffer, "%d ", value);
    piece(buffer, std::size_t(n));
    return *this;
}

namespace {
struct PackContext {
    std::istream* in;
    KWorksheetWriter* writer;
};
int packByte(void* data) {
    auto* c = static_cast<PackContext*>(data);
    int b = c->in->get();
    // The mask keeps bytes in 0 to 255, so byte 255 cannot be mistaken for the end mark -1.
    return b == std::char_traits<char>::eof() ? -1 : (b & 0xFF);
}
void packChar(void* data, int ch) {
    static_cast<PackContext*>(data)->writer->writeEscapedChar(static_cast<unsigned char>(ch));
}
}  // namespace

KWorksheetWriter& KWorksheetWriter::writeBlob(std::istream& in, int marker) {
    writeInt(marker);
    piece("\"", 1);
    inString_ = true;
    PackContext context{&in, this};
    try {
        enc_pack_bytes(packByte, packChar, &context);
    } catch (...) {
        inString_ = false;
        throw;
    }
    piece("\" ", 2);
    inString_ = false;
    return *this;
}

KWorksheetWriter& KWorksheetWriter::writeBlob(std::string_view bytes, int marker) {
    std::istringstream in{std::string(bytes)};
    return writeBlob(in, marker);
}
