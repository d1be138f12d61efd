/*
 * Keeps the definitions in a vector searched from the front by name, and turns to the owning
 * dataset to deselect an index or to prefix an error.
 */
#include "platform/dataset/IndexDefs.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"

void TIndexDefs::Clear() {
    FItems.clear();
    if (!FOwner->IndexName().empty()) FOwner->SetIndexName("");
}

int TIndexDefs::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i].Name, name)) return static_cast<int>(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

const TIndexDef& TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
    // Checked before the insert, so a refused name leaves the list unchanged.
    if (IndexOf(name) >= 0)
        throw EDatabaseError(FOwner->ErrorPrefix() + FormatMessage("Nome de \xEDndice duplicado '%s'", name));
    FItems.push_back({name, fields, options});
    // Refers into the vector, as does Find's pointer: a later Add may move the items.
    return FItems.back();
}
