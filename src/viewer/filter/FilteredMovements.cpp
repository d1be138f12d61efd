#include "viewer/filter/FilteredMovements.h"

#include <algorithm>

TFilteredMovements::TFilteredMovements(TClientDataSet& list) : FList(list), FVisible(list.Name) {
    FVisible.ReadOnly = true;
    FList.Subscribe([this, alive = std::weak_ptr<char>(FAlive)](TDataEvent e) {
        if (alive.lock()) listEvent(e);
    });
    FVisible.Subscribe([this](TDataEvent e) {
        // The user moved in the visible rows: the list's current row follows.
        if (e != TDataEvent::Scrolled || FSyncing || !Active() || !FList.Active() ||
            FResult.Positions.empty())
            return;
        const int recNo = FVisible.RecNo();
        if (recNo < 1) return;
        FSyncing = true;
        FList.SetRecNo(static_cast<int>(FResult.Positions[static_cast<size_t>(recNo - 1)]) + 1);
        FSyncing = false;
    });
}

TFilteredMovements::~TFilteredMovements() = default;

void TFilteredMovements::Apply(const TMovementCriteria& criteria) {
    if (!criteria.Active()) {
        Clear();
        return;
    }
    FCriteria = criteria;
    rebuild();
}

void TFilteredMovements::Clear() {
    if (!Active()) return;
    FCriteria = {};
    FResult = {};
    FVisible.DropData();
    if (OnChanged) OnChanged();
}

void TFilteredMovements::listEvent(TDataEvent e) {
    if (!Active() || FSyncing) return;
    switch (e) {
    case TDataEvent::Opened:
    case TDataEvent::Reordered:
        rebuild();
        break;
    case TDataEvent::Closed:
        FResult = {};
        FVisible.DropData();
        if (OnChanged) OnChanged();
        break;
    case TDataEvent::Scrolled:
        followList();
        break;
    }
}

void TFilteredMovements::rebuild() {
    if (!FList.Active()) {
        FResult = {};
        FVisible.DropData();
    } else {
        FResult = FilterMovements(FList, FCriteria);
        FSyncing = true;
        FVisible.LoadPacket(FResult.Packet);
        FSyncing = false;
        followList();
    }
    if (OnChanged) OnChanged();
}

void TFilteredMovements::followList() {
    // The visible row at or before the list's current row (the first visible one when none is).
    if (!FVisible.Active() || FResult.Positions.empty() || !FList.Active() || FList.RecNo() < 1) return;
    const auto position = static_cast<uint32_t>(FList.RecNo() - 1);
    auto at = std::upper_bound(FResult.Positions.begin(), FResult.Positions.end(), position);
    const int visible =
        at == FResult.Positions.begin() ? 0 : static_cast<int>(at - FResult.Positions.begin()) - 1;
    FSyncing = true;
    FVisible.SetRecNo(visible + 1);
    FSyncing = false;
}
