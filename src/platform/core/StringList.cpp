/*
 * Keeps a list of lines and reports its changes through one callback. Mutators alter the lines and
 * then call changed, which stays silent while a batch is open; EndUpdate makes up for it when the
 * outermost batch closes. Whole-list replacements run inside such a batch. The name=value
 * functions sit on top: they find a line by name and go through Add, Set or Delete, so they notify
 * in the same way.
 */
#include "platform/core/StringList.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

namespace {
// Runs BeginUpdate/EndUpdate around a scope, also when it throws.
class UpdateScope {
public:
    explicit UpdateScope(TStringList& list) : FList(list) { FList.BeginUpdate(); }
    ~UpdateScope() { FList.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    TStringList& FList;
};

[[noreturn]] void indexError(int index) {
    throw Exception("List index out of bounds (" + IntToStr(index) + ")");
}
} // namespace

TStringList& TStringList::operator=(const TStringList& other) {
    // Assigning a list to itself changes nothing and sends no notification.
    if (this != &other) Assign(other);
    return *this;
}

void TStringList::changed() {
    if (FUpdateCount == 0 && OnChange) OnChange();
}

void TStringList::EndUpdate() {
    // An end without a matching begin is ignored, so the count cannot go negative and silence
    // later notifications.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) changed();
}

int TStringList::Add(const AnsiString& line) {
    FLines.push_back(line);
    changed();
    return Count() - 1;
}

void TStringList::Insert(int index, const AnsiString& line) {
    // An index equal to the count is allowed here and appends; Delete and Set need an existing
    // line.
    if (index < 0 || index > Count()) indexError(index);
    FLines.insert(FLines.begin() + index, line);
    changed();
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) indexError(index);
    FLines.erase(FLines.begin() + index);
    changed();
}

void TStringList::Set(int index, const AnsiString& line) {
    if (index < 0 || index >= Count()) indexError(index);
    FLines[static_cast<size_t>(index)] = line;
    // Notifies even when the new text equals the old one.
    changed();
}

void TStringList::Clear() {
    if (FLines.empty()) return;
    FLines.clear();
    changed();
}

AnsiString TStringList::Text() const {
    // The exact length is added up first, two bytes per line for the break, so the text is built
    // without reallocation.
    size_t n = 0;
    for (const auto& l : FLines)
        n += l.size() + 2;
    AnsiString out;
    out.reserve(n);
    for (const auto& l : FLines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    // The notification comes when this scope ends, after the lines are complete, and also when the
    // new text equals the old.
    UpdateScope batch(*this);
    FLines.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n')
            ++i;
        FLines.emplace_back(text.substr(start, i - start));
        // CR LF is taken as one break because both tests run in this order. "a\r\n\r\nb" gives
        // "a", "" and "b", and a break at the very end adds no empty line, so the output of Text
        // reads back as the same lines.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
}

void TStringList::Assign(const TStringList& other) {
    if (this == &other) return;
    UpdateScope batch(*this);
    FLines = other.FLines;
}

int TStringList::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < FLines.size(); ++i) {
        const auto& l = FLines[i];
        size_t eq = l.find('=');
        // Lines without '=' are passed over. The name is compared without trimming, so "a =1" does
        // not answer to "a".
        if (eq != AnsiString::npos && SameText(std::string_view(l).substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

AnsiString TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    if (i < 0) return {};
    const auto& l = FLines[static_cast<size_t>(i)];
    // Cuts at the first '=' only: "a=b=c" gives "b=c". An empty result may mean either a missing
    // name or an empty value.
    return l.substr(l.find('=') + 1);
}

void TStringList::SetValue(std::string_view name, const AnsiString& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        // Only the first match is removed, so a later line with the same name becomes the one that
        // is found.
        if (i >= 0) Delete(i);
        return;
    }
    AnsiString line = AnsiString(name) + "=" + value;
    if (i < 0)
        Add(line);
    else
        Set(i, line);
}
