// The nine columns of the movement list as the grid shows them: field name, grid title and kind,
// in the grid's order, and typed access to their values in a loaded packet. The stock card's
// audit and exports read the rows through this, in place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Cp1252.h"
#include "platform/dataset/DataPacket.h"

class TClientDataSet;

enum class TMovementColumnKind : uint8_t { Date, Time, Integer, Text };

struct TMovementColumn {
    const char* FieldName;
    const char* Title; // Windows-1252, as the grid's title row shows it
    TMovementColumnKind Kind;
};

// DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, USUARIO, ENDERECO, PROCESSO.
inline constexpr std::array<TMovementColumn, 9> kMovementColumns{{
    {"DATA", "Data", TMovementColumnKind::Date},
    {"HORA", "Hora", TMovementColumnKind::Time},
    {"QUANTIDADE", "Quantidade", TMovementColumnKind::Integer},
    {"ESTOQUE_ANTERIOR", "Est. Anterior", TMovementColumnKind::Integer},
    {"ESTOQUE_ATUAL", "Est. Atual", TMovementColumnKind::Integer},
    {"OPERACAO", "Opera\xE7\xE3o", TMovementColumnKind::Text},
    {"USUARIO", "Usu\xE1rio", TMovementColumnKind::Text},
    {"ENDERECO", "Endere\xE7o IP", TMovementColumnKind::Text},
    {"PROCESSO", "Processo", TMovementColumnKind::Text},
}};

enum TMovementColumnIndex : int {
    kColData,
    kColHora,
    kColQuantidade,
    kColEstoqueAnterior,
    kColEstoqueAtual,
    kColOperacao,
    kColUsuario,
    kColEndereco,
    kColProcesso,
};

// One column of the packet read as its kind asks: dates as days since 1899-12-30, times as
// milliseconds of the day, integers widened to 64 bits, texts as their Windows-1252 bytes.
// A date-time column gives its date or its time part; an integer stored wider is read whole.
class TMovementColumnReader {
public:
    TMovementColumnReader() = default;
    TMovementColumnReader(const TColumn& column, TFieldType type) : FColumn(&column), FType(type) {}
    bool Present() const { return FColumn != nullptr; }
    bool IsNull(uint32_t row) const { return FColumn == nullptr || FColumn->IsNull(row); }
    std::optional<int64_t> Integer(uint32_t row) const;
    // Days (Date kind) or milliseconds of the day (Time kind); none when null.
    std::optional<int32_t> Days(uint32_t row) const {
        if (FColumn && FColumn->Storage() == TStorage::Int32) {
            if (FColumn->IsNull(row)) return std::nullopt;
            return FColumn->Int32(row);
        }
        return widePart(row, true);
    }
    std::optional<int32_t> MsOfDay(uint32_t row) const {
        if (FColumn && FColumn->Storage() == TStorage::Int32) {
            if (FColumn->IsNull(row)) return std::nullopt;
            return FColumn->Int32(row);
        }
        return widePart(row, false);
    }
    // The value as text (texts as stored; other storages written out plainly).
    AnsiString Text(uint32_t row) const;
    const TColumn* Column() const { return FColumn; }
    TFieldType Type() const { return FType; }

private:
    std::optional<int32_t> widePart(uint32_t row, bool date) const;
    const TColumn* FColumn = nullptr;
    TFieldType FType = ftUnknown;
};

// The nine columns of a dataset's packet. A column the packet lacks reads as null throughout.
struct TMovementRows {
    explicit TMovementRows(const TClientDataSet& movements);
    // The rows of a packet (a batch of a cursor's rows), in its physical order.
    explicit TMovementRows(const TDataPacket& packet);
    const TDataPacket* Packet = nullptr; // null when the dataset keeps no decoded rows
    uint32_t RowCount = 0;
    std::array<TMovementColumnReader, 9> Columns;
};

// Appends an integer's decimal digits (std::to_chars: no locale, no allocation).
void AppendInteger(std::string& out, int64_t value);
// Appends YYYY-MM-DD for a day number, HH:MM:SS for milliseconds of the day.
void AppendIsoDate(std::string& out, int32_t days);
void AppendIsoTime(std::string& out, int32_t msOfDay);
