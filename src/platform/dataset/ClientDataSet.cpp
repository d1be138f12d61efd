/*
 * Moves a current position over the rows of a shared, read-only packet. Loading stores a packet,
 * encoded bytes or a load error; Open turns that into FPacket, builds the fields, applies the
 * selected ordering, goes to the first row and tells the listeners. Positions are logical: FOrder
 * maps them to physical rows, and an empty FOrder means packet order. Close discards the fields
 * but keeps the packet, so the dataset can open again without decoding.
 */
#include "platform/dataset/ClientDataSet.h"

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

TClientDataSet::TClientDataSet(AnsiString name) : Name(std::move(name)), IndexDefs(*this) {}

TClientDataSet::~TClientDataSet() = default;

AnsiString TClientDataSet::ErrorPrefix() const {
    return Name.empty() ? AnsiString() : Name + ": ";
}

void TClientDataSet::CheckActive() const {
    if (!FActive) throw EDatabaseError(ErrorPrefix() + "Cannot perform this operation on a closed dataset");
}

// Close has to come first: Open returns at once on an active dataset, and the fields would still
// belong to the old packet. A null packet ends in Open's missing-data error.
void TClientDataSet::LoadPacket(std::shared_ptr<const TDataPacket> packet) {
    Close();
    FPendingBytes.reset();
    FPendingError.reset();
    FDecoder = nullptr;
    FPacket = std::move(packet);
    Open();
}

std::unique_ptr<TClientDataSet> TClientDataSet::Snapshot() const {
    auto copy = std::make_unique<TClientDataSet>(Name);
    if (!FActive) return copy;
    copy->LoadPacket(FPacket);
    // The order is copied as it stands, without the index selection behind it, so the copy shows
    // the same rows even though its own IndexName is empty. It is set after LoadPacket because
    // opening clears FOrder.
    copy->FOrder = FOrder;
    return copy;
}

// Does not throw by itself. Open raises the stored text unchanged, without adding the dataset
// name.
void TClientDataSet::LoadFailedPacket(const AnsiString& error) {
    DropData();
    FPendingError = error;
}

void TClientDataSet::LoadPacketBytes(std::string bytes, TPacketDecoder decode) {
    Close();
    FPacket.reset();
    FPendingBytes.reset();
    FPendingError.reset();
    FDecoder = nullptr;
    if (bytes.empty()) return;
    FPendingBytes = std::move(bytes);
    FDecoder = decode;
    Open();
}

void TClientDataSet::DropData() {
    Close();
    FPacket.reset();
    FPendingBytes.reset();
    FPendingError.reset();
    FDecoder = nullptr;
}

void TClientDataSet::SetActive(bool value) {
    if (value)
        Open();
    else
        Close();
}

void TClientDataSet::Open() {
    if (FActive) return;
    // A decoded packet wins over the pending states, so reopening after Close neither decodes nor
    // reports an old error.
    if (!FPacket) {
        if (FPendingError) throw EDatabaseError(*FPendingError);
        if (!FPendingBytes || !FDecoder)
            throw EDatabaseError(ErrorPrefix() + "Provedor de dados ou base de dados perdidos");
        // A failing decode leaves the bytes in place, so the next open repeats the error.
        std::shared_ptr<const TDataPacket> decoded = FDecoder(*FPendingBytes);
        if (!decoded) throw EDatabaseError(ErrorPrefix() + "Provedor de dados ou base de dados perdidos");
        FPacket = std::move(decoded);
        FPendingBytes.reset();
    }
    buildFields();
    // An order left from an earlier packet could point past the end of this one.
    FOrder.clear();
    if (!FIndexName.empty() || !FIndexFieldNames.empty()) {
        // The selection carries over to a new packet; one that lacks its fields drops it.
        try {
            // The packet is passed through RowCount and selectionKeys directly because the dataset
            // is not active yet and RecordCount would throw.
            FOrder = BuildRowOrder(FPacket->RowCount(), selectionKeys());
        } catch (const EDatabaseError&) {
            FIndexName.clear();
            FIndexFieldNames.clear();
        }
    }
    // Set before DoAfterOpen so that an override can call methods that check for an open dataset.
    // Position and end flags are also in place by the time listeners are told.
    FActive = true;
    FPosition = 0;
    FBof = true;
    FEof = FPacket->RowCount() == 0;
    DoAfterOpen();
    Notify(TDataEvent::Opened);
}

void TClientDataSet::Close() {
    // Closing twice sends no second event. An actual close destroys the TField objects, so
    // pointers obtained from FindField must not be kept across it.
    if (!FActive) return;
    FActive = false;
    FFields.clear();
    FPaintPosition.reset();
    Notify(TDataEvent::Closed);
}

void TClientDataSet::buildFields() {
    FFields.clear();
    for (int i = 0; i < FPacket->FieldCount(); ++i)
        FFields.push_back(std::make_unique<TField>(*this, i));
}

int TClientDataSet::RecordCount() const {
    CheckActive();
    return static_cast<int>(FPacket->RowCount());
}

int TClientDataSet::RecNo() const {
    CheckActive();
    if (FPacket->RowCount() == 0) return 0;
    // The paint position replaces the current one for reading only; navigation keeps working on
    // FPosition.
    return (FPaintPosition ? *FPaintPosition : FPosition) + 1;
}

uint32_t TClientDataSet::CurrentPhysicalRow() const {
    CheckActive();
    if (FPacket->RowCount() == 0)
        throw EDatabaseError(ErrorPrefix() + "Cannot perform this operation on an empty dataset");
    return PhysicalRow(FPaintPosition ? *FPaintPosition : FPosition);
}

void TClientDataSet::SetRecNo(int recNo) {
    CheckActive();
    int count = static_cast<int>(FPacket->RowCount());
    if (count == 0) return;
    // Out-of-range numbers go to the nearest row: with 5 rows, 9 selects position 4 and 0 selects
    // position 0. Both end flags are cleared even then, unlike in MoveBy.
    int p = std::clamp(recNo - 1, 0, count - 1);
    FBof = FEof = false;
    if (p != FPosition) {
        FPosition = p;
        Notify(TDataEvent::Scrolled);
    }
}

// Notifies even if the first row was already current, because the end flags may have changed.
void TClientDataSet::First() {
    CheckActive();
    FPosition = 0;
    FBof = true;
    FEof = FPacket->RowCount() == 0;
    Notify(TDataEvent::Scrolled);
}

void TClientDataSet::Last() {
    CheckActive();
    int count = static_cast<int>(FPacket->RowCount());
    FPosition = count > 0 ? count - 1 : 0;
    FEof = true;
    // An empty dataset is at its beginning and its end at once.
    FBof = count == 0;
    Notify(TDataEvent::Scrolled);
}

void TClientDataSet::Next() {
    MoveBy(1);
}
void TClientDataSet::Prior() {
    MoveBy(-1);
}

void TClientDataSet::MoveBy(int distance) {
    CheckActive();
    int count = static_cast<int>(FPacket->RowCount());
    FBof = FEof = false;
    if (count == 0) {
        FBof = FEof = true;
        return;
    }
    // The sum is taken in 64 bits so that a large distance cannot overflow int before it is
    // limited.
    int64_t p = static_cast<int64_t>(FPosition) + distance;
    // The end flag rises only on a step past the last row, not on reaching it. With 5 rows, Next
    // from position 3 gives 4 with FEof false, and the following Next stays at 4 and sets FEof
    // without a Scrolled event. A loop that runs until Eof therefore handles the last row too.
    if (p >= count) {
        p = count - 1;
        FEof = true;
    } else if (p < 0) {
        p = 0;
        FBof = true;
    }
    if (p != FPosition) {
        FPosition = static_cast<int>(p);
        Notify(TDataEvent::Scrolled);
    }
}

bool TClientDataSet::Eof() const {
    CheckActive();
    return FEof;
}

bool TClientDataSet::Bof() const {
    CheckActive();
    return FBof;
}

TField* TClientDataSet::FindField(std::string_view name) {
    for (auto& f : FFields)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TClientDataSet::FieldByName(std::string_view name) {
    TField* f = FindField(name);
    if (!f) throw EDatabaseError(ErrorPrefix() + "Field '" + AnsiString(name) + "' not found");
    return *f;
}

void TClientDataSet::SetIndexName(const AnsiString& name) {
    FIndexFieldNames.clear();
    FIndexName.clear();
    if (!name.empty()) {
        const TIndexDef* def = IndexDefs.Find(name);
        if (!def) {
            // Both names are already empty here, so this returns the rows to packet order before
            // the error goes out.
            selectionChanged();
            throw EDatabaseError(ErrorPrefix() + "Index '" + name + "' not found");
        }
        FIndexName = def->Name;
    }
    selectionChanged();
}

void TClientDataSet::SetIndexFieldNames(const AnsiString& names) {
    FIndexName.clear();
    FIndexFieldNames = names;
    selectionChanged();
}

// The options of an index definition apply to each of its fields; a selection by field names sorts
// ascending and case-sensitively. The keys hold pointers into the columns of FPacket, so they must
// not outlive it.
std::vector<TOrderKey> TClientDataSet::selectionKeys() const {
    AnsiString fields = FIndexFieldNames;
    TIndexOptions options = 0;
    if (!FIndexName.empty()) {
        const TIndexDef* def = IndexDefs.Find(FIndexName);
        if (!def) throw EDatabaseError(ErrorPrefix() + "Index '" + FIndexName + "' not found");
        fields = def->Fields;
        options = def->Options;
    }
    // Names between ";", trimmed; a ";" at the very end adds no name.
    std::vector<TOrderKey> keys;
    std::string_view rest = fields;
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find(';', i);
        // In "A;B;" the last pass ends at the closing ";" and i reaches the size, so the loop
        // stops. In "A;;B" the empty middle name is looked up like any other.
        if (j == std::string_view::npos) j = rest.size();
        AnsiString name = Trim(rest.substr(i, j - i));
        i = j + 1;
        int index = FPacket->FindField(name);
        if (index < 0) throw EDatabaseError(ErrorPrefix() + "Field '" + name + "' not found");
        keys.push_back(
            {&FPacket->Column(index), (options & ixDescending) != 0, (options & ixCaseInsensitive) != 0});
    }
    return keys;
}

void TClientDataSet::selectionChanged() {
    if (!FPacket) return; // rows not decoded yet: the selection is applied when they open
    bool selected = !FIndexName.empty() || !FIndexFieldNames.empty();
    std::vector<TOrderKey> keys;
    if (selected) {
        try {
            keys = selectionKeys();
        } catch (const EDatabaseError&) {
            FIndexName.clear();
            FIndexFieldNames.clear();
            // With both names cleared the nested call selects nothing, so it cannot recurse again.
            // It restores packet order and the first row, then the original error continues to the
            // caller.
            selectionChanged();
            throw;
        }
    }
    // A closed dataset with a decoded packet has still had its selection checked above, so a wrong
    // field is reported at once.
    if (!FActive) return; // opening builds the order
    // The position is reset before SetOrder because that notifies the listeners, which should
    // already find the first row current.
    FPosition = 0;
    FBof = true;
    FEof = FPacket->RowCount() == 0;
    SetOrder(selected ? BuildRowOrder(FPacket->RowCount(), keys) : std::vector<uint32_t>());
}

void TClientDataSet::SetOrder(std::vector<uint32_t> order) {
    FOrder = std::move(order);
    if (FActive) Notify(TDataEvent::Reordered);
}

int TClientDataSet::Subscribe(TListener listener) {
    FListeners.emplace_back(FNextListener, std::move(listener));
    // Ids count upwards and are not handed out again after Unsubscribe, so an old id cannot remove
    // a newer listener.
    return FNextListener++;
}

void TClientDataSet::Unsubscribe(int id) {
    std::erase_if(FListeners, [id](const auto& l) { return l.first == id; });
}

void TClientDataSet::Notify(TDataEvent e) {
    // Listeners may unsubscribe while being told; walk a copy.
    auto listeners = FListeners;
    for (auto& l : listeners)
        l.second(e);
}
