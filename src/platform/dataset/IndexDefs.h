// The index definitions of a client dataset: named orderings over its fields, which the
// dataset selects by name (IndexName).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

class TClientDataSet;

enum TIndexOption : uint8_t {
    ixDescending = 1,      // every field of the index in descending order
    ixCaseInsensitive = 2, // text compared without letter case
};
using TIndexOptions = uint8_t;

struct TIndexDef {
    AnsiString Name;
    AnsiString Fields; // field names separated by ";"
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TClientDataSet& owner) : FOwner(&owner) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    const TIndexDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    // Removes every definition; a selected index is deselected and the rows go back to the
    // order in which they were loaded.
    void Clear();
    // Lookups by name ignore letter case. IndexOf gives -1 and Find null when there is none.
    int IndexOf(std::string_view name) const;
    const TIndexDef* Find(std::string_view name) const;
    // Adds a definition; a name that exists already fails with EDatabaseError
    // "<dataset>: Nome de índice duplicado '<name>'".
    const TIndexDef& Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options = 0);

private:
    TClientDataSet* FOwner;
    std::vector<TIndexDef> FItems;
};
