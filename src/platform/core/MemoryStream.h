// An in-memory byte stream with a position, as the web exchange reads and writes replies.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

class TMemoryStream {
public:
    std::string& Bytes() { return FData; }
    const std::string& Bytes() const { return FData; }
    size_t Size() const { return FData.size(); }
    size_t Position() const { return FPosition; }
    void SetPosition(size_t p) { FPosition = p > FData.size() ? FData.size() : p; }
    void Clear() {
        FData.clear();
        FPosition = 0;
    }
    // Writes at the position, growing the stream as needed.
    void Write(const void* data, size_t n) {
        if (FPosition + n > FData.size()) FData.resize(FPosition + n);
        std::memcpy(FData.data() + FPosition, data, n);
        FPosition += n;
    }
    size_t Read(void* out, size_t n) {
        size_t k = FPosition + n > FData.size() ? FData.size() - FPosition : n;
        std::memcpy(out, FData.data() + FPosition, k);
        FPosition += k;
        return k;
    }

private:
    std::string FData;
    size_t FPosition = 0;
};
