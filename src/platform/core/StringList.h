// A list of text lines as components keep statements and connection parameters: the whole text
// (every line followed by CR LF), name=value lookup ignoring case, and a change notification
// that runs once for every change outside a batch update and once for each batch as a whole.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList& other) : FLines(other.FLines) {}
    // Copies the lines only (the notification stays with this list); one batch update.
    TStringList& operator=(const TStringList& other);

    int Count() const { return static_cast<int>(FLines.size()); }
    const AnsiString& operator[](int i) const { return FLines.at(static_cast<size_t>(i)); }
    const std::vector<AnsiString>& Lines() const { return FLines; }

    int Add(const AnsiString& line);
    void Insert(int index, const AnsiString& line);
    void Delete(int index);
    void Set(int index, const AnsiString& line);
    // Emptying an empty list is no change.
    void Clear();

    // The lines, each followed by CR LF.
    AnsiString Text() const;
    // Replaces the lines with those of the text (split at CR LF, LF or CR; a last line without a
    // break counts) in one batch update.
    void SetText(std::string_view text);
    // Replaces the lines with the other list's in one batch update.
    void Assign(const TStringList& other);

    // The index of the first line whose part before '=' equals name ignoring case, or -1.
    int IndexOfName(std::string_view name) const;
    // The part after '=' of that line, or empty when there is none.
    AnsiString Values(std::string_view name) const;
    // Sets the value of the named line, adding it when missing; an empty value removes it.
    void SetValue(std::string_view name, const AnsiString& value);

    void BeginUpdate() { ++FUpdateCount; }
    // Ends a batch; the outermost end runs the notification once.
    void EndUpdate();

    // Runs after every change outside a batch and after each outermost batch.
    std::function<void()> OnChange;

private:
    void changed();
    std::vector<AnsiString> FLines;
    int FUpdateCount = 0;
};
