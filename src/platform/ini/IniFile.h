// Read-only reader of INI settings files ([Section] lines, Key=Value lines, ';' comments).
// The file is read once when the reader is made and never written.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Cp1252.h"

class TIniFile {
public:
    // Reads the whole file; a file that is missing or cannot be read leaves the reader empty,
    // so that every read gives its default. A path that is not a regular file, or a file larger
    // than MaxFileSize, raises Exception with a message that names the file.
    explicit TIniFile(AnsiString fileName);

    const AnsiString& FileName() const { return FFileName; }

    // The value of Key in Section (both matched without regard to ASCII case), cut to
    // MaxValueLength characters; the default when the section or the key is missing. A value in
    // matching double quotes is given without them.
    AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) const;
    // A whole number: decimal, or hexadecimal after "0x", "0X" or "$", with an optional leading
    // '-' or '+'. Anything else, or a number outside the 32-bit range, gives the default.
    int32_t ReadInteger(const AnsiString& section, const AnsiString& key, int32_t def) const;
    // Such a number, true when it is not 0; words like true or yes give the default.
    bool ReadBool(const AnsiString& section, const AnsiString& key, bool def) const;

    static constexpr std::size_t MaxValueLength = 2047;
    static constexpr std::size_t MaxFileSize = std::size_t{1024} * 1024;

private:
    struct TSection {
        AnsiString Name;
        std::vector<std::pair<AnsiString, AnsiString>> Values;
    };

    const AnsiString* Find(const AnsiString& section, const AnsiString& key) const;
    void Parse(const std::string& content);

    AnsiString FFileName;
    std::vector<TSection> FSections;
    // Index into FSections by the ASCII-folded section name.
    std::unordered_map<std::string, std::size_t> FIndex;
};

// Parses a whole number as TIniFile::ReadInteger does; false when the text is not one.
bool TryParseIniInteger(const AnsiString& text, int32_t& value);
