#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Exception.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
}

// A value in matching double quotes loses them, as the platform's profile reader does.
std::string Unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// Reads the whole file; false when it is missing or cannot be read. A path that is not a regular
// file (a directory, a FIFO, a device) or a file larger than the limit raises an error, so that
// neither a hang nor an unbounded read comes of it.
bool ReadSettingsFile(const AnsiString& fileName, std::string& content) {
    // Opened without blocking, so that a FIFO in place of the file does not wait for a writer.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Exception("O arquivo de configura\xE7\xF5"
                        "es " +
                        fileName + " n\xE3o \xE9 um arquivo comum");
    }
    const auto tooLarge = [&] {
        ::close(fd);
        throw Exception("O arquivo de configura\xE7\xF5"
                        "es " +
                        fileName + " \xE9 maior que 1 MiB");
    };
    if (static_cast<uint64_t>(st.st_size) > TIniFile::MaxFileSize) tooLarge();
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (content.size() > TIniFile::MaxFileSize) tooLarge();
    }
    ::close(fd);
    return true;
}

} // namespace

bool TryParseIniInteger(const AnsiString& text, int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    // A leading sign: '-', or '+' that changes nothing.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) return false;

    // Decimal numbers must lie in the signed 32-bit range; hexadecimal ones are 32-bit patterns
    // (so $FFFFFFFF is -1), as the settings' writers have always stored them.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (magnitude > limit) return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

TIniFile::TIniFile(AnsiString fileName) : FFileName(std::move(fileName)) {
    std::string content;
    if (ReadSettingsFile(FFileName, content)) Parse(content);
}

void TIniFile::Parse(const std::string& content) {
    std::size_t pos = 0;
    // A UTF-8 byte-order mark left by an editor would otherwise hide the first section.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    TSection* current = nullptr;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = Trim(content.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            // A line that opens a header without closing it is no header; the keys after it
            // belong to no section until the next header.
            current = nullptr;
            if (close == std::string::npos) continue;
            std::string name = Trim(line.substr(1, close - 1));
            const auto [it, added] = FIndex.emplace(FoldedName(name), FSections.size());
            if (added) FSections.push_back({name, {}});
            current = &FSections[it->second];
            continue;
        }
        std::size_t eq = line.find('=');
        if (!current || eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        current->Values.emplace_back(key, Unquoted(Trim(line.substr(eq + 1))));
    }
}

const AnsiString* TIniFile::Find(const AnsiString& section, const AnsiString& key) const {
    const auto found = FIndex.find(FoldedName(Trim(section)));
    if (found == FIndex.end()) return nullptr;
    const std::string k = Trim(key);
    // The first entry of a key counts, like every reader of these files does.
    for (const auto& [name, value] : FSections[found->second].Values)
        if (SameText(name, k)) return &value;
    return nullptr;
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& key,
                                const AnsiString& def) const {
    const AnsiString* value = Find(section, key);
    if (!value) return def;
    return value->substr(0, MaxValueLength);
}

int32_t TIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int32_t def) const {
    const AnsiString* text = Find(section, key);
    if (!text) return def;
    int32_t value = 0;
    return TryParseIniInteger(text->substr(0, MaxValueLength), value) ? value : def;
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}
