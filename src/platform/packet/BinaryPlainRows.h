// The binary packet reader's fast path: rows whose values all have a plain form (integers,
// dates, times, doubles, length-prefixed text) are read by a row loop chosen once per packet for
// its fields, without the general path's tests per value. Anything else (another form, a value
// out of range, the end of the window) stops it at that value, which the general path then
// reads, or reports, as before.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/dataset/DataPacket.h"
#include "platform/packet/BinaryPacketFormat.h"

namespace packet::plain {

// The plain forms of a value, and None for every other one.
enum class TKind : uint8_t { None, Int16, Int32, Int64, Date, Time, Float8, Var1, Var2, Var4 };

// A field read by a plain form, and its column's writer.
struct TStep {
    TKind Kind;
    TColumnWriter* Writer;
};

// Where a row loop stopped: at Row, either before it (At is RowStart: its null bits are not all
// in the window, or Row is the last) or at the value of field Field, at At (the row begins at
// RowStart).
struct TStop {
    uint32_t Row;
    uint32_t Field;
    const unsigned char* RowStart;
    const unsigned char* At;
    bool InRow() const { return At != RowStart; }
};

inline uint32_t load16(const unsigned char* x) {
    return uint32_t(x[0]) | uint32_t(x[1]) << 8;
}
inline uint32_t load32(const unsigned char* x) {
    return load16(x) | load16(x + 2) << 16;
}
inline uint64_t load64(const unsigned char* x) {
    return uint64_t(load32(x)) | uint64_t(load32(x + 4)) << 32;
}

// One value of form K into its column at row r, with the bytes of its text added to text; false,
// with at unmoved, when the window ends in it or it is out of range.
template <TKind K>
[[gnu::always_inline]] inline bool ReadValue(TColumnWriter& c, const unsigned char*& at,
                                             const unsigned char* end, uint32_t r, uint64_t& text) {
    const size_t left = static_cast<size_t>(end - at);
    if constexpr (K == TKind::Int16) {
        if (left < 2) return false;
        c.SetInt32(r, static_cast<int16_t>(load16(at)));
        at += 2;
    } else if constexpr (K == TKind::Int32) {
        if (left < 4) return false;
        c.SetInt32(r, static_cast<int32_t>(load32(at)));
        at += 4;
    } else if constexpr (K == TKind::Int64) {
        if (left < 8) return false;
        c.SetInt64(r, static_cast<int64_t>(load64(at)));
        at += 8;
    } else if constexpr (K == TKind::Date) {
        if (left < 4) return false;
        const int32_t day = static_cast<int32_t>(load32(at));
        if (day < kFirstDay || day > kLastDay) return false;
        c.SetInt32(r, day - kDateDelta);
        at += 4;
    } else if constexpr (K == TKind::Time) {
        if (left < 4) return false;
        const int32_t ms = static_cast<int32_t>(load32(at));
        if (ms < 0 || ms >= kMsPerDay) return false;
        c.SetInt32(r, ms);
        at += 4;
    } else if constexpr (K == TKind::Float8) {
        if (left < 8) return false;
        const uint64_t bits = load64(at);
        double d;
        std::memcpy(&d, &bits, 8);
        c.SetFloat64(r, d);
        at += 8;
    } else {
        static_assert(K == TKind::Var1 || K == TKind::Var2 || K == TKind::Var4);
        constexpr size_t prefix = K == TKind::Var1 ? 1 : K == TKind::Var2 ? 2 : 4;
        if (left < prefix) return false;
        const size_t len = prefix == 1 ? at[0] : prefix == 2 ? load16(at) : load32(at);
        if (len > left - prefix) return false;
        c.SetText(r, {reinterpret_cast<const char*>(at + prefix), len}, left - prefix);
        text += len;
        at += prefix + len;
    }
    return true;
}

// One value of any plain form; false as ReadValue, and for None.
[[gnu::always_inline]] inline bool ReadAnyValue(TKind kind, TColumnWriter& c, const unsigned char*& at,
                                                const unsigned char* end, uint32_t r, uint64_t& text) {
    switch (kind) {
    case TKind::Int16:
        return ReadValue<TKind::Int16>(c, at, end, r, text);
    case TKind::Int32:
        return ReadValue<TKind::Int32>(c, at, end, r, text);
    case TKind::Int64:
        return ReadValue<TKind::Int64>(c, at, end, r, text);
    case TKind::Date:
        return ReadValue<TKind::Date>(c, at, end, r, text);
    case TKind::Time:
        return ReadValue<TKind::Time>(c, at, end, r, text);
    case TKind::Float8:
        return ReadValue<TKind::Float8>(c, at, end, r, text);
    case TKind::Var1:
        return ReadValue<TKind::Var1>(c, at, end, r, text);
    case TKind::Var2:
        return ReadValue<TKind::Var2>(c, at, end, r, text);
    case TKind::Var4:
        return ReadValue<TKind::Var4>(c, at, end, r, text);
    case TKind::None:
        break;
    }
    return false;
}

// Whether field k of a row is null (or unchanged, in a delta): its two bits in the row's null
// bits are not both clear.
inline bool IsNull(const unsigned char* blank, uint32_t k) {
    return (blank[k / 4] >> ((k % 4) * 2)) & 3;
}

// Whether the count bytes of null bits from blank on are all clear.
inline bool NoNulls(const unsigned char* blank, size_t count, const unsigned char* end) {
    if (count <= 8 && end - blank >= 8) {
        uint64_t bits;
        std::memcpy(&bits, blank, 8);
        return (bits & (~uint64_t{0} >> (64 - 8 * count))) == 0;
    }
    for (size_t i = 0; i < count; ++i)
        if (blank[i] != 0) return false;
    return true;
}

// The value of field k in form K, or (when the row has nulls) a null where its bits say so.
template <bool Nulls, TKind K>
[[gnu::always_inline]] inline bool ReadField(const unsigned char* blank, uint32_t k, TColumnWriter& c,
                                             const unsigned char*& at, const unsigned char* end, uint32_t r,
                                             uint64_t& text) {
    if constexpr (Nulls) {
        if (IsNull(blank, k)) {
            c.SetNull(r);
            return true;
        }
    }
    return ReadValue<K>(c, at, end, r, text);
}

// The rows from r up to last, each of a status byte, the null bits of `fields` fields and then
// its values, while every value reads; the first fields of each row are steps' (all of them when
// fields is steps' count). Row is where the rows' values were read up to.
template <class TValues>
TStop ReadRows(const TStep* steps, uint32_t count, uint32_t fields, const unsigned char* q,
               const unsigned char* end, uint32_t r, uint32_t last) {
    if constexpr (TValues::kFields != 0) fields = TValues::kFields;
    const size_t nullBytes = NullBitBytes(fields);
    for (; r < last; ++r) {
        if (static_cast<size_t>(end - q) < 1 + nullBytes) return {r, 0, q, q};
        const unsigned char* blank = q + 1;
        const unsigned char* at = q + 1 + nullBytes;
        // Rows without nulls take a path without the test per value.
        const uint32_t k = NoNulls(blank, nullBytes, end)
                               ? TValues::template Read<false>(steps, count, blank, at, end, r)
                               : TValues::template Read<true>(steps, count, blank, at, end, r);
        if (k != fields) return {r, k, q, at};
        q = at;
    }
    return {last, 0, q, q};
}

// The values of a row by a choice of form per field.
struct TAnyValues {
    static constexpr uint32_t kFields = 0; // as many as the steps
    // blank: the row's null bits, read when the row has nulls.
    template <bool Nulls>
    static uint32_t Read(const TStep* steps, uint32_t count, const unsigned char* blank,
                         const unsigned char*& at, const unsigned char* end, uint32_t r) {
        uint64_t text = 0;
        uint32_t k = 0;
        for (; k < count; ++k) {
            TColumnWriter& c = *steps[k].Writer;
            if constexpr (Nulls) {
                if (IsNull(blank, k)) {
                    c.SetNull(r);
                    continue;
                }
            }
            if (!ReadAnyValue(steps[k].Kind, c, at, end, r, text)) break;
        }
        return k;
    }
};

// The values of a row of one sequence of forms, in straight-line code.
template <TKind... Kinds> struct TLayoutValues {
    static constexpr uint32_t kFields = sizeof...(Kinds);
    template <bool Nulls>
    static uint32_t Read(const TStep* steps, uint32_t, const unsigned char* blank, const unsigned char*& at,
                         const unsigned char* end, uint32_t r) {
        return read<Nulls>(steps, blank, at, end, r, std::make_index_sequence<sizeof...(Kinds)>());
    }
    static bool Matches(const std::vector<TStep>& steps) {
        constexpr TKind kinds[] = {Kinds...};
        if (steps.size() != sizeof...(Kinds)) return false;
        for (size_t k = 0; k < steps.size(); ++k)
            if (steps[k].Kind != kinds[k]) return false;
        return true;
    }

private:
    template <bool Nulls, size_t... I>
    static uint32_t read(const TStep* steps, const unsigned char* blank, const unsigned char*& at,
                         const unsigned char* end, uint32_t r, std::index_sequence<I...>) {
        uint64_t text = 0;
        uint32_t k = 0;
        (void)((ReadField<Nulls, Kinds>(blank, I, *steps[I].Writer, at, end, r, text) && (++k, true)) && ...);
        return k;
    }
};

using TRowsReader = TStop (*)(const TStep* steps, uint32_t count, uint32_t fields, const unsigned char* q,
                              const unsigned char* end, uint32_t r, uint32_t last);

// The row loop for a packet whose first fields are steps (of fields in all): one made for the
// layout when there is one, else one that chooses each value's form.
TRowsReader ChooseRowsReader(const std::vector<TStep>& steps, uint32_t fields);

} // namespace packet::plain
