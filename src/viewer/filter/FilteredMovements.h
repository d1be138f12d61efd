// The movement list as a filter leaves it: the visible rows as a dataset of their own, rebuilt
// whenever the list opens or is re-ordered (a title click sorts the visible rows: in direct mode
// the re-query runs and the filter applies again), its current row kept in step with the list's
// both ways. Cleared, the list is whole again with the current movement as it was.
#pragma once

#include <functional>
#include <memory>

#include "platform/dataset/ClientDataSet.h"
#include "viewer/filter/MovementFilter.h"

class TFilteredMovements {
public:
    explicit TFilteredMovements(TClientDataSet& list);
    ~TFilteredMovements();
    TFilteredMovements(const TFilteredMovements&) = delete;
    TFilteredMovements& operator=(const TFilteredMovements&) = delete;

    // Criteria that keep every row clear the filter.
    void Apply(const TMovementCriteria& criteria);
    void Clear();
    bool Active() const { return FCriteria.Active(); }
    const TMovementCriteria& Criteria() const { return FCriteria; }
    // The rows the window shows: the visible rows while a filter is on, else the list itself.
    TClientDataSet& Rows() { return Active() ? FVisible : FList; }
    TClientDataSet& List() { return FList; }
    // The sums of the visible rows (of the last filtering).
    const TFilteredMovementRows& Result() const { return FResult; }

    // Told after the filter was applied, rebuilt or cleared.
    std::function<void()> OnChanged;

private:
    void listEvent(TDataEvent e);
    void rebuild();
    void followList();
    TClientDataSet& FList;
    TClientDataSet FVisible;
    TMovementCriteria FCriteria;
    TFilteredMovementRows FResult;
    // The list may go first (the window's query, this the window's child's): its listener asks
    // whether this is still there instead of being removed.
    std::shared_ptr<char> FAlive = std::make_shared<char>();
    bool FSyncing = false;
};
