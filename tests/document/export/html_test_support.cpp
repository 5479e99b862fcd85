/*
 * Gives the HTML export tests their shared helpers: a temporary folder, file reading, a palette
 * pattern, GIF decoding and shell commands. Failure shows in the results and not as a message: an
 * empty path, an empty string, ok left false, or -1. Both pixelColor and decodeGif give colours as
 * 0x00RRGGBB, so a picture can be compared with its decoded file pixel by pixel.
 */
#include "html_test_support.h"

#include <gif_lib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvo_html_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy. If it fails,
    // path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(buffer.data())) path_ = buffer.data();
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Entries can be deleted only from a writable folder, so the owner's rights come back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::uint32_t TestPicture::pixelColor(int x, int y) const {
    static const std::uint32_t palette[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x0080FF};
    // At (1, 0) the index is 37 % 4 = 1, white; at (0, 1) it is 11 % 4 = 3, 0x0080FF.
    return palette[(x * 37 + y * 11) % 4];
}

DecodedGif decodeGif(const std::string& path) {
    DecodedGif result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return result;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SColorMap) {
        result.ok = true;
        result.frames = gif->ImageCount;
        result.width = gif->SWidth;
        result.height = gif->SHeight;
        const SavedImage& first = gif->SavedImages[0];
        int n = first.ImageDesc.Width * first.ImageDesc.Height;
        for (int i = 0; i < n; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[first.RasterBits[i]];
            result.pixels.push_back((std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue);
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: a'b becomes 'a'\''b'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
