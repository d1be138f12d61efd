#include "platform/dataset/ClientDataSet.h"

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

TClientDataSet::TClientDataSet(AnsiString name) : Name(std::move(name)) {}

TClientDataSet::~TClientDataSet() = default;

AnsiString TClientDataSet::ErrorPrefix() const {
    return Name.empty() ? AnsiString() : Name + ": ";
}

void TClientDataSet::CheckActive() const {
    if (!FActive) throw EDatabaseError(ErrorPrefix() + "Cannot perform this operation on a closed dataset");
}

void TClientDataSet::LoadPacket(std::shared_ptr<const TDataPacket> packet) {
    Close();
    FPendingBytes.reset();
    FDecoder = nullptr;
    FPacket = std::move(packet);
    Open();
}

void TClientDataSet::LoadPacketBytes(std::string bytes, TPacketDecoder decode) {
    Close();
    FPacket.reset();
    FPendingBytes.reset();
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
    if (!FPacket) {
        if (!FPendingBytes || !FDecoder)
            throw EDatabaseError(ErrorPrefix() + "Provedor de dados ou base de dados perdidos");
        // A failing decode leaves the bytes in place, so the next open repeats the error.
        std::shared_ptr<const TDataPacket> decoded = FDecoder(*FPendingBytes);
        if (!decoded) throw EDatabaseError(ErrorPrefix() + "Provedor de dados ou base de dados perdidos");
        FPacket = std::move(decoded);
        FPendingBytes.reset();
    }
    buildFields();
    FOrder.clear();
    FActive = true;
    FPosition = 0;
    FBof = true;
    FEof = FPacket->RowCount() == 0;
    DoAfterOpen();
    Notify(TDataEvent::Opened);
}

void TClientDataSet::Close() {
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
    int p = std::clamp(recNo - 1, 0, count - 1);
    FBof = FEof = false;
    if (p != FPosition) {
        FPosition = p;
        Notify(TDataEvent::Scrolled);
    }
}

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
    int64_t p = static_cast<int64_t>(FPosition) + distance;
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

void TClientDataSet::SetOrder(std::vector<uint32_t> order) {
    FOrder = std::move(order);
    if (FActive) Notify(TDataEvent::Reordered);
}

int TClientDataSet::Subscribe(TListener listener) {
    FListeners.emplace_back(FNextListener, std::move(listener));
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
