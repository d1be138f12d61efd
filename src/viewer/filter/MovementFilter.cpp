#include "viewer/filter/MovementFilter.h"

#include <algorithm>
#include <map>
#include <thread>

#include "platform/dataset/ClientDataSet.h"
#include "viewer/productsearch/FoldedText.h"
#include "viewer/stockcard/MovementColumns.h"

namespace {

std::string_view textOf(const TMovementColumnReader& c, uint32_t row) {
    if (c.IsNull(row) || c.Column()->Storage() != TStorage::Text) return {};
    return c.Column()->Text(row);
}

// The stock change of a movement: after less before, else the quantity; none without either.
std::optional<int64_t> changeOf(const TMovementRows& rows, uint32_t r) {
    const auto before = rows.Columns[kColEstoqueAnterior].Integer(r);
    const auto after = rows.Columns[kColEstoqueAtual].Integer(r);
    if (before && after) return *after - *before;
    return rows.Columns[kColQuantidade].Integer(r);
}

// Folded text inside folded-on-the-fly text.
bool containsFolded(std::string_view text, const std::string& needle, std::string& scratch) {
    if (needle.size() > text.size()) return false;
    scratch.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        scratch[i] = FoldCp1252(text[i]);
    return std::string_view(scratch).find(needle) != std::string_view::npos;
}

// Copies the rows at the given physical rows of one column into a column of the new packet.
void gather(const TColumn& from, TColumn& to, const std::vector<uint32_t>& physical) {
    const auto n = static_cast<uint32_t>(physical.size());
    TColumnWriter w;
    w.Open(to, n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = physical[i];
        if (from.IsNull(r)) {
            w.SetNull(i);
            continue;
        }
        switch (from.Storage()) {
        case TStorage::Int32:
            w.SetInt32(i, from.Int32(r));
            break;
        case TStorage::Int64:
            w.SetInt64(i, from.Int64(r));
            break;
        case TStorage::Float64:
            w.SetFloat64(i, from.Float64(r));
            break;
        case TStorage::Text:
            w.SetText(i, from.Text(r));
            break;
        }
    }
    w.Close(n);
}

AnsiString number(int64_t v) {
    return AnsiString(std::to_string(v));
}

} // namespace

AnsiString TMovementCriteria::Description() const {
    std::vector<AnsiString> parts;
    if (Operations) {
        AnsiString ops;
        for (const AnsiString& o : *Operations)
            ops += (ops.empty() ? "" : ", ") + o;
        parts.push_back(AnsiString("opera\xE7\xF5"
                                   "es ") +
                        (ops.empty() ? AnsiString("nenhuma") : ops));
    }
    if (!User.empty()) parts.push_back(AnsiString("usu\xE1rio ") + User);
    if (!ProcessText.empty()) parts.push_back("processo com \"" + ProcessText + "\"");
    if (Direction == TMovementDirection::Entries) parts.push_back("entradas");
    if (Direction == TMovementDirection::Exits)
        parts.push_back("sa\xED"
                        "das");
    AnsiString text = "Filtro: ";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? "; " : "") + parts[i];
    return text;
}

std::vector<TOperationCount> OperationCounts(const TClientDataSet& rows) {
    const TMovementRows m(rows);
    std::map<std::string, uint32_t, std::less<>> counts;
    if (m.Columns[kColOperacao].Present())
        for (uint32_t r = 0; r < m.RowCount; ++r)
            ++counts[std::string(textOf(m.Columns[kColOperacao], r))];
    std::vector<TOperationCount> out;
    out.reserve(counts.size());
    for (const auto& [op, n] : counts)
        out.push_back({AnsiString(op), n});
    return out;
}

std::vector<AnsiString> MovementUsers(const TClientDataSet& rows) {
    const TMovementRows m(rows);
    std::vector<std::string> users;
    if (m.Columns[kColUsuario].Present())
        for (uint32_t r = 0; r < m.RowCount; ++r)
            if (const std::string_view u = textOf(m.Columns[kColUsuario], r); !u.empty())
                users.emplace_back(u);
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
    return {users.begin(), users.end()};
}

AnsiString TFilteredMovementRows::SummaryText() const {
    return number(static_cast<int64_t>(Positions.size())) + " de " + number(Total) +
           " movimentos \xB7 entradas " + number(Entries) +
           " \xB7 sa\xED"
           "das " +
           number(Exits) + " \xB7 saldo do per\xEDodo " + number(Balance());
}

TFilteredMovementRows FilterMovements(const TClientDataSet& rows, const TMovementCriteria& criteria,
                                      bool makeRows) {
    TFilteredMovementRows out;
    const TMovementRows m(rows);
    if (!rows.Active() || !m.Packet) return out;
    out.Total = m.RowCount;
    const std::string needle = FoldCp1252(criteria.ProcessText);
    std::vector<std::string> operations;
    if (criteria.Operations)
        for (const AnsiString& o : *criteria.Operations)
            operations.emplace_back(o);

    // Which positions stay, in slices on a few threads; each slice keeps its own sums.
    const uint32_t total = m.RowCount;
    const unsigned threads = total < 65536 ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    struct TSlice {
        std::vector<uint32_t> Positions;
        int64_t Entries = 0, Exits = 0;
    };
    std::vector<TSlice> slices(threads);
    auto run = [&](unsigned s) {
        TSlice& slice = slices[s];
        std::string scratch;
        const uint32_t from = static_cast<uint32_t>(uint64_t{total} * s / threads);
        const uint32_t to = static_cast<uint32_t>(uint64_t{total} * (s + 1) / threads);
        for (uint32_t p = from; p < to; ++p) {
            const uint32_t r = rows.PhysicalRow(static_cast<int>(p));
            if (criteria.Operations) {
                const std::string_view op = textOf(m.Columns[kColOperacao], r);
                if (std::find(operations.begin(), operations.end(), op) == operations.end()) continue;
            }
            if (!criteria.User.empty() &&
                textOf(m.Columns[kColUsuario], r) != std::string_view(criteria.User))
                continue;
            const std::optional<int64_t> change = changeOf(m, r);
            if (criteria.Direction == TMovementDirection::Entries && !(change && *change > 0)) continue;
            if (criteria.Direction == TMovementDirection::Exits && !(change && *change < 0)) continue;
            if (!needle.empty() && !containsFolded(textOf(m.Columns[kColProcesso], r), needle, scratch))
                continue;
            slice.Positions.push_back(p);
            if (change && *change > 0) slice.Entries += *change;
            if (change && *change < 0) slice.Exits -= *change;
        }
    };
    if (threads == 1) {
        run(0);
    } else {
        std::vector<std::thread> pool;
        for (unsigned s = 0; s < threads; ++s)
            pool.emplace_back(run, s);
        for (auto& t : pool)
            t.join();
    }
    size_t kept = 0;
    for (const TSlice& s : slices)
        kept += s.Positions.size();
    out.Positions.reserve(kept);
    for (const TSlice& s : slices) {
        out.Positions.insert(out.Positions.end(), s.Positions.begin(), s.Positions.end());
        out.Entries += s.Entries;
        out.Exits += s.Exits;
    }

    if (!makeRows) return out;
    // The visible rows, copied column by column (each on a thread of its own for a long list).
    std::vector<uint32_t> physical(out.Positions.size());
    for (size_t i = 0; i < physical.size(); ++i)
        physical[i] = rows.PhysicalRow(static_cast<int>(out.Positions[i]));
    auto packet = std::make_shared<TDataPacket>();
    packet->Params = m.Packet->Params;
    for (const TFieldDesc& f : m.Packet->Fields)
        packet->AddField(f);
    if (physical.size() < 65536) {
        for (int c = 0; c < packet->FieldCount(); ++c)
            gather(m.Packet->Column(c), packet->Column(c), physical);
    } else {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(packet->FieldCount()));
        for (int c = 0; c < packet->FieldCount(); ++c)
            pool.emplace_back([&, c] { gather(m.Packet->Column(c), packet->Column(c), physical); });
        for (auto& t : pool)
            t.join();
    }
    packet->CommitRows(static_cast<uint32_t>(physical.size()));
    out.Packet = std::move(packet);
    return out;
}
