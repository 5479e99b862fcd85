// Reading and atomic writing of the ini file (format and rules in Config.h).
#include "platform/gui/base/Config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/gui/base/text_tables.h"

namespace {

// Loads an ini file into groups of lines, answers lookups from that copy in memory and rewrites
// the whole file when something changes. The constructor resolves the path, reads and parses;
// lookups and edits then work on the group chosen with setGroup. An edit changes a copy of the
// groups and hands it to commit, which outside an update adopts it only once the file holds it, so
// a failed write leaves memory as it was. Between beginUpdate and endUpdate commit just collects
// the changes, and endUpdate writes them together. After a failed read the file is never written.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }  // a CR left inside a line counts as blank

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only A to Z, whatever the locale: 'K' (75) becomes 'k' (107), while accented letters must
// match byte for byte.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool hasLineBreakOrNul(std::string_view s) {
    // The length 3 is needed because the set contains a NUL, at which a plain C string would end.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string errnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Creates each missing folder of `dir` (mode 0700 for new ones).
void makeFolders(const std::string& dir) {
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b".
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            // The result is not checked: an existing folder fails here harmlessly, and one that
            // could not be made lets mkostemp in commit fail and report it.
            if (!part.empty()) mkdir(part.c_str(), 0700);
        }
    }
}

// Whether the file at `path` holds exactly `text`: its size is compared first, so that a file
// of another length is not read.
bool fileHolds(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == text.size();
    std::size_t done = 0;
    char buf[65536];
    while (same && done < text.size()) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // The file can change after fstat: an early end means it shrank, and surplus bytes would
        // take memcmp past the end of text.
        if (n <= 0 || done + static_cast<std::size_t>(n) > text.size()) { same = false; break; }
        same = std::memcmp(buf, text.data() + done, static_cast<std::size_t>(n)) == 0;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return same;
}

}  // namespace

// A name with a slash is used as it is. With HOME=/home/u and no XDG_CONFIG_HOME, "app.ini"
// becomes /home/u/.config/app.ini.
std::string Config::resolvePath(const String& fileName) {
    std::string name = cp1252ToUtf8(fileName.view());
    if (name.find('/') != std::string::npos) return name;
    std::string dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, which sends the lookup on to HOME.
    if (xdg && *xdg == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home && *home ? home : ".") + "/.config";
    }
    return dir + "/" + name;
}

// Lines before the first header land in group 0, and a line that is neither header nor entry is
// kept raw, so comments and blank lines survive a rewrite.
std::vector<Config::Group> Config::parse(std::string_view text) {
    std::vector<Group> groups(1);  // the nameless group
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // Without a final newline the rest of the text is the last line; with one, no extra empty
        // line follows.
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CR LF (and stray CRs)
        pos = next;

        std::string_view t = trim(line);
        if (!t.empty() && t.front() == '[') {
            std::size_t close = t.find(']');
            // A '[' without a ']' is no header and falls through to the entry test below.
            if (close != std::string_view::npos) {
                Group g;
                g.name = std::string(trim(t.substr(1, close - 1)));
                // The whole line is kept, so text after the bracket is written back too.
                g.header = std::string(line);
                groups.push_back(std::move(g));
                continue;
            }
        }
        Line l;
        std::size_t eq = t.find('=');
        // The first '=' splits: "path=a=b" gives key "path" and value "a=b". As t is trimmed, eq >
        // 0 also means the key is not empty.
        if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos && eq > 0) {
            l.kind = Line::Entry;
            l.key = std::string(trim(t.substr(0, eq)));
            l.value = std::string(trim(t.substr(eq + 1)));
        } else {
            l.raw = std::string(line);
        }
        groups.back().lines.push_back(std::move(l));
    }
    return groups;
}

std::string Config::serialize(const std::vector<Group>& groups) {
    std::string out;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        // Group 0 has no header and gets no header line; a group added by writeKey has none
        // either, so its header is built from the name.
        if (gi > 0 || !g.header.empty()) {
            out += g.header.empty() ? "[" + g.name + "]" : g.header;
            out += '\n';
        }
        for (const Line& l : g.lines) {
            // Entries are rebuilt from their trimmed parts, so "a = 1" in the file becomes "a=1"
            // on the next write.
            out += l.kind == Line::Entry ? l.key + "=" + l.value : l.raw;
            out += '\n';
        }
    }
    return out;
}

// Refuses keys that parse would read back differently: key "a=b" with value 1 would return as key
// "a" with value "b=1", and a leading '[', ';' or '#' could turn the entry into a header or
// comment.
bool Config::isValidKey(std::string_view key) {
    std::string_view t = trim(key);
    if (t.empty() || hasLineBreakOrNul(key)) return false;
    if (key.find('=') != std::string_view::npos) return false;
    return t.front() != '[' && t.front() != ';' && t.front() != '#';
}

bool Config::isValidValue(std::string_view value) { return !hasLineBreakOrNul(value); }

// A name ends at its first ']', so "a]b" would come back as "a".
bool Config::isValidGroup(std::string_view group) {
    return !hasLineBreakOrNul(group) && group.find(']') == std::string_view::npos && !trim(group).empty();
}

// With no path, commit keeps changes in memory only. The one group is the nameless group 0 that
// findGroup skips.
Config::Config() : groups_(1) {}

Config::Config(const String& fileName) : path_(resolvePath(fileName)) {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is a normal empty start that may be written later; any other failure
        // blocks writing.
        if (errno != ENOENT) {
            error_ = errnoText("cannot read", path_);
            readOnly_ = true;
        }
        groups_.resize(1);
        return;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { error_ = errnoText("cannot read", path_); readOnly_ = true; break; }
        if (n == 0) break;
        // Checked before appending, so text never grows beyond kMaxFileSize; a file of exactly
        // that size is accepted.
        if (text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
            error_ = "file too large: " + path_;
            readOnly_ = true;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    // A partly read text is dropped, so callers never see half of the settings.
    groups_ = readOnly_ ? std::vector<Group>(1) : parse(text);
}

Config::Group* Config::findGroup(std::vector<Group>& gs, std::string_view name) const {
    // Starting at 1 keeps the lines before the first header out of every lookup. Of groups with
    // equal names the first wins.
    for (std::size_t i = 1; i < gs.size(); ++i)
        if (equalsNoCase(gs[i].name, name)) return &gs[i];
    return nullptr;
}

const Config::Group* Config::findGroup(std::string_view name) const {
    return const_cast<Config*>(this)->findGroup(const_cast<std::vector<Group>&>(groups_), name);
}

void Config::setGroup(const String& group) { group_ = group; }

bool Config::hasGroup(const String& group) const { return findGroup(trim(group.view())) != nullptr; }

// The first matching entry wins, and one with an empty value returns that empty value, not the
// default.
String Config::readKey(const String& key, const String& defaultValue) const {
    const Group* g = findGroup(trim(group_.view()));
    if (!g) return defaultValue;
    std::string_view k = trim(key.view());
    for (const Line& l : g->lines)
        if (l.kind == Line::Entry && equalsNoCase(l.key, k)) return String(l.value);
    return defaultValue;
}

bool Config::hasKey(const String& key) const {
    const Group* g = findGroup(trim(group_.view()));
    if (!g) return false;
    for (const Line& l : g->lines)
        if (l.kind == Line::Entry && equalsNoCase(l.key, trim(key.view()))) return true;
    return false;
}

// Keys come in file order as spelt there; a repeated key is listed each time.
std::vector<String> Config::getKeys() const {
    std::vector<String> keys;
    if (const Group* g = findGroup(trim(group_.view())))
        for (const Line& l : g->lines)
            if (l.kind == Line::Entry) keys.emplace_back(l.key);
    return keys;
}

bool Config::writeKey(const String& key, const String& value) {
    if (!isValidGroup(group_.view())) { error_ = "invalid group name"; return false; }
    if (!isValidKey(key.view())) { error_ = "invalid key"; return false; }
    if (!isValidValue(value.view())) { error_ = "invalid value"; return false; }
    std::vector<Group> next = groups_;
    Group* g = findGroup(next, trim(group_.view()));
    if (!g) {
        Group ng;
        ng.name = std::string(trim(group_.view()));
        next.push_back(std::move(ng));
        // Taken after push_back, which may move the groups.
        g = &next.back();
    }
    // Trimmed as parse would do, so memory matches what a later read returns.
    std::string k(trim(key.view())), v(trim(value.view()));
    bool found = false;
    for (Line& l : g->lines)
        if (l.kind == Line::Entry && equalsNoCase(l.key, k)) { l.value = v; found = true; break; }
    // With the lines "a=1", "" and "; note", at goes from 3 to 1 and the new key follows "a=1".
    if (!found) {
        // New keys go after the group's last entry, before trailing blank lines and comments.
        std::size_t at = g->lines.size();
        while (at > 0 && g->lines[at - 1].kind == Line::Other) --at;
        // With only "; note" and "", at restarts at 2 and stops at 1, between the two.
        if (at == 0) {
            // No entry yet: after leading comments, before trailing blank lines.
            at = g->lines.size();
            while (at > 0 && trim(g->lines[at - 1].raw).empty()) --at;
        }
        Line l;
        l.kind = Line::Entry;
        l.key = k;
        l.value = v;
        g->lines.insert(g->lines.begin() + static_cast<long>(at), std::move(l));
    }
    return commit(std::move(next));
}

// Removes every match, since a remaining duplicate would become the value readKey finds. A missing
// group succeeds without a write.
bool Config::deleteKey(const String& key) {
    std::vector<Group> next = groups_;
    Group* g = findGroup(next, trim(group_.view()));
    if (!g) return true;
    std::string_view k = trim(key.view());
    std::erase_if(g->lines, [&](const Line& l) { return l.kind == Line::Entry && equalsNoCase(l.key, k); });
    return commit(std::move(next));
}

void Config::beginUpdate() {
    // Updates do not nest: an inner call is ignored, and the first endUpdate ends the update.
    if (updating_) return;
    updating_ = true;
    held_ = false;
    beforeUpdate_ = groups_;
}

bool Config::endUpdate() {
    if (!updating_) return true;
    // Cleared before commit, which would otherwise hold the changes again instead of writing them.
    updating_ = false;
    std::vector<Group> next = std::move(groups_);
    // The state from before the update goes back first, so if commit fails, all changes of the
    // update are dropped together.
    groups_ = std::move(beforeUpdate_);
    beforeUpdate_.clear();
    if (!held_) {
        groups_ = std::move(next);
        return true;
    }
    held_ = false;
    return commit(std::move(next));
}

bool Config::commit(std::vector<Group> next) {
    if (path_.empty()) { groups_ = std::move(next); return true; }
    // Tested before readOnly_, so edits during an update return true even for an unreadable file;
    // endUpdate then reports the failure.
    if (updating_) {
        groups_ = std::move(next);
        held_ = true;
        return true;
    }
    if (readOnly_) {
        // The old file could not be read: writing would lose whatever it holds.
        if (error_.empty()) error_ = "cannot read " + path_;
        return false;
    }
    std::string dir = ".";
    std::size_t slash = path_.rfind('/');
    // For "/x.ini" the folder is "/", as cutting at the slash would leave an empty name.
    if (slash != std::string::npos) dir = slash == 0 ? "/" : path_.substr(0, slash);
    makeFolders(dir);

    std::string text = serialize(next);
    // A file that already holds these bytes stays as it is: replacing it would only cost the
    // syncs below (the options written at every exit mostly are those read at the start).
    if (fileHolds(path_, text)) {
        groups_ = std::move(next);
        error_.clear();
        return true;
    }
    // The temporary file sits in the same folder because rename cannot cross file systems.
    // mkostemp puts the real name into tmpl, which rename and unlink use.
    std::string tmpl = path_ + ".XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) { error_ = errnoText("cannot write", path_); return false; }
    struct stat st;
    // mkostemp creates the file with mode 0600, so the old file's permission bits are copied or
    // the rename would change them.
    if (stat(path_.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    else fchmod(fd, 0644);
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; break; }
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmpl.c_str(), path_.c_str()) != 0) ok = false;
    if (!ok) {
        // The message is built before unlink, which may change errno.
        error_ = errnoText("cannot write", path_);
        unlink(tmpl.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    if (int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    groups_ = std::move(next);
    error_.clear();
    return true;
}
