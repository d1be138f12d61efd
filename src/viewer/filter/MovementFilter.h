// "Filtrar": which movements of the list stay visible (operations, user, text in Processo,
// entradas or saídas), the counts the filter offers, and the visible rows made into a list of
// their own in the list's order, with their sums. Rows keep their values: the stock columns
// show the chain as it was recorded, whatever is hidden.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/dataset/DataPacket.h"

class TClientDataSet;

enum class TMovementDirection : uint8_t { All, Entries, Exits };

struct TMovementCriteria {
    // The operations shown (OPERACAO as stored); none: every operation.
    std::optional<std::vector<AnsiString>> Operations;
    AnsiString User;        // USUARIO as stored; empty: every user
    AnsiString ProcessText; // inside PROCESSO, without regard to case or accents; empty: any
    TMovementDirection Direction = TMovementDirection::All;

    bool Active() const {
        return Operations || !User.empty() || !ProcessText.empty() || Direction != TMovementDirection::All;
    }
    // What the filter keeps, in words, for titles: "Filtro: operações VEN, DEV; usuário ANA".
    AnsiString Description() const;
};

struct TOperationCount {
    AnsiString Operation;
    uint32_t Count = 0;
};

// The operations of the list with their counts, in order of the operation's text; and its users.
std::vector<TOperationCount> OperationCounts(const TClientDataSet& rows);
std::vector<AnsiString> MovementUsers(const TClientDataSet& rows);

struct TFilteredMovementRows {
    std::shared_ptr<const TDataPacket> Packet; // the visible rows, in the list's order
    std::vector<uint32_t> Positions;           // each visible row's position in the list
    uint32_t Total = 0;                        // the list's rows
    // Sums of the visible rows' stock changes (ESTOQUE_ATUAL - ESTOQUE_ANTERIOR, else QUANTIDADE):
    // the entries, the exits as a positive amount, and entries less exits.
    int64_t Entries = 0, Exits = 0;
    int64_t Balance() const { return Entries - Exits; }
    // "N de M movimentos · entradas X · saídas Y · saldo do período Z" (Windows-1252).
    AnsiString SummaryText() const;
};

// The visible rows of an open dataset with the movement list's columns; without makeRows only
// their positions and sums (no packet).
TFilteredMovementRows FilterMovements(const TClientDataSet& rows, const TMovementCriteria& criteria,
                                      bool makeRows = true);
