#include "platform/dataset/RowOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/core/SysUtils.h"
#include "platform/dataset/MovementOrder.h"

namespace {

// A row and the 64 bits of its key that one sorting pass looks at.
struct TKeyRow {
    uint64_t Key;
    uint32_t Row;
};

// Stable least-significant-digit radix sort by Key, a byte at a time; bytes in which every key
// agrees cost no pass.
void radixSort(TKeyRow* a, size_t n, std::vector<TKeyRow>& buffer) {
    if (n < 2) return;
    if (n < 64) {
        std::stable_sort(a, a + n, [](const TKeyRow& x, const TKeyRow& y) { return x.Key < y.Key; });
        return;
    }
    static thread_local std::array<std::array<size_t, 256>, 8> counts;
    for (auto& c : counts)
        c.fill(0);
    for (size_t i = 0; i < n; ++i) {
        uint64_t k = a[i].Key;
        for (int b = 0; b < 8; ++b)
            ++counts[static_cast<size_t>(b)][(k >> (8 * b)) & 0xFF];
    }
    if (buffer.size() < n) buffer.resize(n);
    TKeyRow* from = a;
    TKeyRow* to = buffer.data();
    for (int b = 0; b < 8; ++b) {
        auto& c = counts[static_cast<size_t>(b)];
        if (c[(from[0].Key >> (8 * b)) & 0xFF] == n) continue; // all keys share this byte
        size_t sum = 0;
        for (auto& v : c) {
            size_t k = v;
            v = sum;
            sum += k;
        }
        for (size_t i = 0; i < n; ++i)
            to[c[(from[i].Key >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != a) std::memcpy(a, from, n * sizeof(TKeyRow));
}

uint64_t numericKey(const TColumn& c, uint32_t row) {
    switch (c.Storage()) {
    case TStorage::Int32:
        return static_cast<uint32_t>(c.Int32(row)) ^ 0x8000'0000u;
    case TStorage::Int64:
        return static_cast<uint64_t>(c.Int64(row)) ^ 0x8000'0000'0000'0000ull;
    case TStorage::Float64: {
        double d = c.Float64(row);
        if (d == 0) d = 0; // -0 and 0 are equal keys
        auto bits = std::bit_cast<uint64_t>(d);
        return (bits >> 63) ? ~bits : bits ^ 0x8000'0000'0000'0000ull;
    }
    case TStorage::Text:
        break;
    }
    return 0;
}

// Windows-1252 letters folded to capitals, for keys that ignore letter case.
const std::array<unsigned char, 256>& caseFold() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i) {
            char c = static_cast<char>(i);
            t[static_cast<size_t>(i)] = static_cast<unsigned char>(AnsiUpperCase(std::string_view(&c, 1))[0]);
        }
        return t;
    }();
    return table;
}

// Sorting by a text column: by successive 8-byte chunks, most significant first. Rows whose
// chunk so far is equal are sorted again by the next chunk; a text that ends inside the chunk
// is a prefix of the longer ones that share it.
class TTextSorter {
public:
    TTextSorter(const TColumn& column, const TOrderKey& key)
        : FColumn(column), FDescending(key.Descending), FFold(key.CaseInsensitive ? &caseFold() : nullptr) {}

    void Sort(TKeyRow* rows, size_t n) {
        FRows = rows;
        FWork.push_back({0, n, 0});
        while (!FWork.empty()) {
            TRun r = FWork.back();
            FWork.pop_back();
            sortRun(r);
        }
    }

private:
    // Rows [Begin, End) of the array agree on their first Offset bytes.
    struct TRun {
        size_t Begin, End, Offset;
    };

    std::string_view text(uint32_t row) const { return FColumn.Text(row); }

    uint64_t chunk(std::string_view t, size_t offset) const {
        uint64_t k = 0;
        for (size_t i = 0; i < 8; ++i) {
            unsigned char c = offset + i < t.size() ? static_cast<unsigned char>(t[offset + i]) : 0;
            if (FFold) c = (*FFold)[c];
            k = (k << 8) | c;
        }
        return FDescending ? ~k : k;
    }

    // Compares the texts from offset on: <0, 0, >0 in ascending terms.
    int compare(std::string_view x, std::string_view y, size_t offset) const {
        x.remove_prefix(std::min(offset, x.size()));
        y.remove_prefix(std::min(offset, y.size()));
        if (!FFold) return x.compare(y);
        size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char a = (*FFold)[static_cast<unsigned char>(x[i])];
            unsigned char b = (*FFold)[static_cast<unsigned char>(y[i])];
            if (a != b) return a < b ? -1 : 1;
        }
        return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }

    void sortRun(const TRun& run) {
        TKeyRow* a = FRows + run.Begin;
        size_t n = run.End - run.Begin;
        if (n < 32) {
            std::stable_sort(a, a + n, [&](const TKeyRow& x, const TKeyRow& y) {
                int c = compare(text(x.Row), text(y.Row), run.Offset);
                return FDescending ? c > 0 : c < 0;
            });
            return;
        }
        for (size_t i = 0; i < n; ++i)
            a[i].Key = chunk(text(a[i].Row), run.Offset);
        radixSort(a, n, FBuffer);
        for (size_t s = 0; s < n;) {
            size_t f = s + 1;
            while (f < n && a[f].Key == a[s].Key)
                ++f;
            if (f - s > 1) splitTies(run.Begin + s, run.Begin + f, run.Offset + 8);
            s = f;
        }
    }

    // Rows [begin, end) share a chunk: those whose text ends within it come first (ascending),
    // by length; the others are sorted again from the next chunk on.
    void splitTies(size_t begin, size_t end, size_t next) {
        TKeyRow* a = FRows + begin;
        TKeyRow* e = FRows + end;
        auto ends = [&](const TKeyRow& r) { return text(r.Row).size() <= next; };
        auto goesOn = [&](const TKeyRow& r) { return !ends(r); };
        TKeyRow* mid = FDescending ? std::stable_partition(a, e, goesOn) : std::stable_partition(a, e, ends);
        TKeyRow* endedBegin = FDescending ? mid : a;
        TKeyRow* endedEnd = FDescending ? e : mid;
        std::stable_sort(endedBegin, endedEnd, [&](const TKeyRow& x, const TKeyRow& y) {
            size_t lx = text(x.Row).size(), ly = text(y.Row).size();
            return FDescending ? lx > ly : lx < ly;
        });
        TKeyRow* moreBegin = FDescending ? a : mid;
        TKeyRow* moreEnd = FDescending ? mid : e;
        if (moreEnd - moreBegin > 1)
            FWork.push_back(
                {static_cast<size_t>(moreBegin - FRows), static_cast<size_t>(moreEnd - FRows), next});
    }

    const TColumn& FColumn;
    bool FDescending;
    const std::array<unsigned char, 256>* FFold;
    std::vector<TRun> FWork;
    std::vector<TKeyRow> FBuffer;
    TKeyRow* FRows = nullptr;
};

// Re-sorts the permutation stably by one key.
void sortByKey(std::vector<uint32_t>& order, const TOrderKey& key, std::vector<TKeyRow>& rows,
               std::vector<TKeyRow>& buffer) {
    const TColumn& c = *key.Column;
    std::vector<uint32_t> nulls;
    rows.clear();
    for (uint32_t r : order) {
        if (c.IsNull(r))
            nulls.push_back(r);
        else
            rows.push_back({0, r});
    }
    if (c.Storage() == TStorage::Text) {
        TTextSorter sorter(c, key);
        sorter.Sort(rows.data(), rows.size());
    } else {
        for (auto& kr : rows) {
            uint64_t k = numericKey(c, kr.Row);
            kr.Key = key.Descending ? ~k : k;
        }
        radixSort(rows.data(), rows.size(), buffer);
    }
    size_t p = 0;
    if (!key.Descending)
        for (uint32_t r : nulls)
            order[p++] = r;
    for (const auto& kr : rows)
        order[p++] = kr.Row;
    if (key.Descending)
        for (uint32_t r : nulls)
            order[p++] = r;
}

} // namespace

std::vector<uint32_t> BuildRowOrder(uint32_t rowCount, const std::vector<TOrderKey>& keys) {
    // Two ascending keys on columns of 32-bit values (DATA, HORA) are the movement order, which
    // sorts them in one pass of packed keys.
    if (keys.size() == 2 && !keys[0].Descending && !keys[1].Descending && TInt32Values(keys[0].Column) &&
        TInt32Values(keys[1].Column))
        return TMovementOrder(keys[0].Column, keys[1].Column, rowCount).Rows();
    std::vector<uint32_t> order(rowCount);
    for (uint32_t i = 0; i < rowCount; ++i)
        order[i] = i;
    std::vector<TKeyRow> rows, buffer;
    rows.reserve(rowCount);
    // Least significant key first: each stable pass keeps the order of the passes before it
    // among rows that it finds equal.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        sortByKey(order, *k, rows, buffer);
    return order;
}
