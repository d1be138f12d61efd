#include "util/SortErrorBox.h"

#include <cstdio>

#include "platform/core/Cp1252.h"

namespace {

TSortErrorBox& installed() {
    static TSortErrorBox box;
    return box;
}

} // namespace

void ShowSortErrorBox(const AnsiString& text) {
    if (installed()) {
        installed()(text);
        return;
    }
    // Until the message boxes are wired in, the text goes to the standard error stream.
    std::fprintf(stderr, "%s\n", cp1252::toUtf8("Informa\xE7\xE3o: " + text).c_str());
}

TSortErrorBox SetSortErrorBox(TSortErrorBox box) {
    TSortErrorBox previous = std::move(installed());
    installed() = std::move(box);
    return previous;
}
