// Helpers of the data packet tests: the fixtures of tests/data/packets, the error of a packet
// that does not load, a builder of hand-made binary packets, and a field-by-field comparison of
// two packets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Exception.h"
#include "platform/dataset/DataPacket.h"
#include "platform/packet/DataPacketCodec.h"

namespace packettest {

inline std::string ReadFixture(const std::string& name) {
    const char* dir = std::getenv("TV_TEST_DATA");
    std::ifstream in(std::string(dir ? dir : "tests/data") + "/packets/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The message a packet's decoding fails with (within the bounds of a reply, or within the limits
// given), or "(no error)".
template <class Decode> std::string DecodeError(Decode decode) {
    try {
        decode();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(no error)";
}
inline std::string LoadError(const std::string& bytes) {
    return DecodeError([&] { DecodeDataPacket(bytes); });
}
inline std::string LoadError(const std::string& bytes, const TPacketLimits& limits) {
    return DecodeError([&] { DecodeDataPacketWithin(bytes, limits); });
}

inline std::string Le(uint64_t v, size_t size) {
    std::string s;
    for (size_t i = 0; i < size; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
inline std::string Le64f(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return Le(bits, 8);
}

// A binary packet put together byte by byte, for the cases no writer produces.
struct TBinaryBuilder {
    std::string Columns;
    uint16_t ColumnCount = 0;
    uint32_t RowCount = 0;
    std::string Rows;
    uint16_t Major = 1;
    uint32_t Properties = 3;
    int OffsetShift = 0; // added to the true data offset

    static std::string Param(const std::string& name, uint32_t type, const std::string& value) {
        return Le(name.size(), 1) + name + Le(type, 4) + value;
    }
    TBinaryBuilder& Field(const std::string& name, uint32_t type,
                          std::initializer_list<std::string> params = {}, uint16_t attributes = 0) {
        Columns += Le(name.size(), 1) + name + Le(type, 4) + Le(attributes, 2) + Le(params.size(), 2);
        for (const auto& p : params)
            Columns += p;
        ++ColumnCount;
        return *this;
    }
    // One row: status 0, the blank bytes given, then the value bytes.
    TBinaryBuilder& Row(const std::string& blank, const std::string& values) {
        Rows += std::string(1, '\0') + blank + values;
        ++RowCount;
        return *this;
    }
    std::string Build() const {
        const size_t offset = 24 + Columns.size() + 2 + static_cast<size_t>(OffsetShift);
        return std::string("\x96\x19\xE0\xBD", 4) + Le(Major, 2) + Le(0, 2) + Le(24, 4) + Le(ColumnCount, 2) +
               Le(RowCount, 4) + Le(Properties, 4) + Le(offset, 2) + Columns + Le(0, 2) + Rows;
    }
};

// Field descriptions, then every value of every row, compared one by one.
inline void ExpectSamePacket(const TDataPacket& expected, const TDataPacket& actual) {
    ASSERT_EQ(expected.FieldCount(), actual.FieldCount());
    ASSERT_EQ(expected.RowCount(), actual.RowCount());
    for (int i = 0; i < expected.FieldCount(); ++i) {
        const TFieldDesc& e = expected.Fields[size_t(i)];
        const TFieldDesc& a = actual.Fields[size_t(i)];
        SCOPED_TRACE("field " + e.Name);
        EXPECT_EQ(e.Name, a.Name);
        EXPECT_EQ(FieldTypeName(e.DataType), FieldTypeName(a.DataType));
        EXPECT_EQ(e.Size, a.Size);
        EXPECT_EQ(e.Precision, a.Precision);
        EXPECT_EQ(e.Scale, a.Scale);
        EXPECT_EQ(e.Attributes, a.Attributes);
        const TColumn& ec = expected.Column(i);
        const TColumn& ac = actual.Column(i);
        ASSERT_EQ(ec.Storage(), ac.Storage());
        for (uint32_t r = 0; r < expected.RowCount(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            ASSERT_EQ(ec.IsNull(r), ac.IsNull(r));
            if (ec.IsNull(r)) continue;
            switch (ec.Storage()) {
            case TStorage::Int32:
                EXPECT_EQ(ec.Int32(r), ac.Int32(r));
                break;
            case TStorage::Int64:
                EXPECT_EQ(ec.Int64(r), ac.Int64(r));
                break;
            case TStorage::Float64:
                // bit for bit: -0.0 stays negative, NaN stays NaN
                EXPECT_EQ(Le64f(ec.Float64(r)), Le64f(ac.Float64(r)))
                    << ec.Float64(r) << " vs " << ac.Float64(r);
                break;
            case TStorage::Text:
                EXPECT_EQ(ec.Text(r), ac.Text(r));
                break;
            }
        }
    }
}

} // namespace packettest
