/*
 * Checks DecompressStream on zlib data built in memory. Input is read from its current position,
 * output is written at the output's position, and on success that position returns to 0. Any
 * failure, whether bad data or a result over the limit, throws EDecompressionError and leaves the
 * output's bytes as they were.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/core/Exception.h"
#include "util/DecompressStream.h"

namespace {

std::string compressed(const std::string& data) {
    // compressBound gives the worst case size for the buffer. compress2 then overwrites size with
    // the length really used, and the string is cut to that.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), 6),
              Z_OK);
    out.resize(size);
    return out;
}

std::string packetLike(size_t size) {
    // Rows with a changing number, repeated past the wanted size and then cut to it exactly,
    // possibly in the middle of a row.
    std::string s;
    for (size_t i = 0; s.size() < size; ++i)
        s += "<ROW DATA=\"20240115\" QUANTIDADE=\"" + std::to_string(i * 7 % 1000) + "\"/>";
    s.resize(size);
    return s;
}

TMemoryStream streamOf(const std::string& bytes, size_t position = 0) {
    TMemoryStream s;
    s.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, so it has to be set before the stream is handed out
    // for reading.
    s.SetPosition(position);
    return s;
}

} // namespace

TEST(DecompressStream, InflatesFromThePositionAndIgnoresTrailingBytes) {
    std::string data = packetLike(5'000'000); // grows the buffer several times
    // Position 4 is just past "skip". Inflating stops where the zlib stream ends, so the text
    // after it is not taken for an error.
    TMemoryStream in = streamOf("skip" + compressed(data) + "trailing garbage", 4);
    TMemoryStream out;
    DecompressStream(in, out);
    EXPECT_EQ(out.Position(), 0u);
    // Compared inside EXPECT_TRUE so that a failure does not print both five-million-byte strings.
    EXPECT_TRUE(out.Bytes() == data);

    // Written at the output's position, which then goes back to 0.
    TMemoryStream in2 = streamOf(compressed("xyz"));
    // Writing starts at offset 2: "ab" stays, "xyz" covers "cde", and "f" remains because the
    // output is not cut after the new data.
    TMemoryStream out2 = streamOf("abcdef", 2);
    DecompressStream(in2, out2);
    EXPECT_EQ(out2.Bytes(), "abxyzf");
    EXPECT_EQ(out2.Position(), 0u);

    // Nothing to read: nothing written, position 0 all the same.
    TMemoryStream empty;
    TMemoryStream out3 = streamOf("kept", 3);
    DecompressStream(empty, out3);
    EXPECT_EQ(out3.Bytes(), "kept");
    EXPECT_EQ(out3.Position(), 0u);
    TMemoryStream atEnd = streamOf(compressed("abc"));
    // The stream holds data but none after its position, so it counts as empty input.
    atEnd.SetPosition(atEnd.Size());
    TMemoryStream out4;
    DecompressStream(atEnd, out4);
    EXPECT_EQ(out4.Size(), 0u);
}

TEST(DecompressStream, FailsOnBadDataWithoutWritingAnything) {
    std::string good = compressed(packetLike(100'000));
    std::string corrupt = good;
    // Starts past the two-byte zlib header, so the damage falls in the compressed data.
    for (size_t i = 10; i < 40; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    std::string badChecksum = good;
    // A zlib stream ends with the checksum of its data; flipping one bit there leaves the
    // compressed data itself intact.
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    const std::string cases[] = {
        good.substr(0, good.size() / 2),       // truncated
        good.substr(0, good.size() - 1),       // checksum cut short
        corrupt,                               //
        badChecksum,                           //
        good.substr(2),                        // raw deflate, no zlib header
        "<html><TITLE>OKV.Net</TITLE></html>", // an error page
        std::string(1, '\x78'),                // a header byte alone
    };
    for (const auto& bytes : cases) {
        TMemoryStream in = streamOf(bytes);
        // The position is at the end of "before", so any partial output would show up as extra
        // bytes.
        TMemoryStream out = streamOf("before", 6);
        EXPECT_THROW(DecompressStream(in, out), EDecompressionError) << bytes.size();
        EXPECT_EQ(out.Bytes(), "before");
    }
}

TEST(DecompressStream, RefusesDataThatInflatesBeyondTheLimit) {
    // 64 MiB of zeros compress to about 64 KiB: a small reply that would fill the memory.
    const std::string bomb = compressed(std::string(64u << 20, '\0'));
    TMemoryStream in = streamOf(bomb);
    TMemoryStream out = streamOf("before", 6);
    try {
        DecompressStream(in, out, 1u << 20);
        ADD_FAILURE() << "no error";
    } catch (const EDecompressionError& e) {
        EXPECT_EQ(e.Message(), "Os dados descompactados excedem o limite de 1048576 bytes");
    }
    EXPECT_EQ(out.Bytes(), "before");

    // Exactly the limit still inflates; one byte less than the data does not.
    const std::string data = packetLike(300'000);
    // The limit is inclusive: 300'000 bytes pass with a limit of 300'000 and fail with 299'999. A
    // limit of 0 means no bytes at all, not unlimited.
    for (size_t limit : {data.size(), data.size() + 1, size_t{10'000'000}}) {
        TMemoryStream in2 = streamOf(compressed(data));
        TMemoryStream out2;
        DecompressStream(in2, out2, limit);
        EXPECT_TRUE(out2.Bytes() == data) << limit;
    }
    for (size_t limit : {data.size() - 1, size_t{1}, size_t{0}}) {
        TMemoryStream in3 = streamOf(compressed(data));
        TMemoryStream out3;
        EXPECT_THROW(DecompressStream(in3, out3, limit), EDecompressionError) << limit;
        EXPECT_EQ(out3.Size(), 0u);
    }
}
