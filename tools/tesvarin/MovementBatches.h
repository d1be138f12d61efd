// The movements of a product's period as the command line reads them: in direct mode the window's
// statement (with the sort's ORDER BY in place of its own, as a title click writes it) runs on a
// cursor and its rows come in batches that are dropped once handed on, so that memory holds one
// batch whatever the list's size; in web-server mode the reply is read batch by batch as it arrives
// (with a sort: loaded and sorted as the window does, and handed on whole).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/Cp1252.h"
#include "viewer/stockcard/MovementColumns.h"

class TClientDataSet;

namespace tesvarin {

class TSession;

// Rows of the list in its order: Row(pos) is the packet row at a position of the batch.
struct TMovementBatch {
    const TMovementRows& Rows;
    const TClientDataSet* Order = nullptr; // a loaded list's current order; none: the packet's
    uint32_t Row(uint32_t pos) const;
};

// The statement of the movement list in the order the sort text asks (none: DATA, HORA).
AnsiString MovementListStatement(const std::optional<AnsiString>& sort);

// Reads the movements of the product in the period (open ends: every date), batch after batch.
// Returns the rows read.
uint64_t ReadMovementBatches(TSession& session, int32_t code, std::optional<int32_t> from,
                             std::optional<int32_t> to, const std::optional<AnsiString>& sort,
                             const std::function<void(const TMovementBatch&)>& onBatch);

} // namespace tesvarin
