// The growable array that a data packet's columns keep their values in: plain values only, grown
// with realloc (a large array moves without a copy), and with room past its size that a reader
// may write into through data() before it counts the values in with SetSize.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T> class TPodArray {
    static_assert(std::is_trivially_copyable_v<T>, "TPodArray holds plain values only");

public:
    TPodArray() = default;
    TPodArray(const TPodArray& other) { *this = other; }
    TPodArray(TPodArray&& other) noexcept
        : FData(other.FData), FSize(other.FSize), FCapacity(other.FCapacity) {
        other.FData = nullptr;
        other.FSize = other.FCapacity = 0;
    }
    TPodArray& operator=(const TPodArray& other) {
        if (this == &other) return *this;
        FSize = 0;
        reserve(other.FSize);
        if (other.FSize != 0) std::memcpy(FData, other.FData, other.FSize * sizeof(T));
        FSize = other.FSize;
        return *this;
    }
    TPodArray& operator=(TPodArray&& other) noexcept {
        if (this == &other) return *this;
        std::free(FData);
        FData = other.FData;
        FSize = other.FSize;
        FCapacity = other.FCapacity;
        other.FData = nullptr;
        other.FSize = other.FCapacity = 0;
        return *this;
    }
    ~TPodArray() { std::free(FData); }

    size_t size() const { return FSize; }
    size_t capacity() const { return FCapacity; }
    T* data() { return FData; }
    const T* data() const { return FData; }
    T& operator[](size_t i) { return FData[i]; }
    const T& operator[](size_t i) const { return FData[i]; }
    T& back() { return FData[FSize - 1]; }

    void push_back(T v) {
        if (FSize == FCapacity) makeRoom(FSize + 1);
        FData[FSize++] = v;
    }
    void append(const T* values, size_t count) {
        if (count == 0) return;
        if (count > FCapacity - FSize) makeRoom(FSize + count);
        std::memcpy(FData + FSize, values, count * sizeof(T));
        FSize += count;
    }
    // Exactly that much room when there is less.
    void reserve(size_t count) {
        if (count > FCapacity) reallocate(count);
    }
    // Room for count values, growing (when it must) to at least twice the room it had.
    void makeRoom(size_t count) {
        if (count > FCapacity) reallocate(std::max(count, 2 * FCapacity));
    }
    // New values are zero.
    void resize(size_t count) {
        if (count > FSize) {
            makeRoom(count);
            std::memset(FData + FSize, 0, (count - FSize) * sizeof(T));
        }
        FSize = count;
    }
    // The first count values (within the room) are the array's: those written through data()
    // past the size are counted in, those past count dropped.
    void SetSize(size_t count) { FSize = count; }
    void shrink_to_fit() {
        if (FCapacity > FSize) reallocate(FSize);
    }

private:
    void reallocate(size_t count) {
        if (count == 0) {
            std::free(FData);
            FData = nullptr;
            FCapacity = 0;
            return;
        }
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* d = std::realloc(FData, count * sizeof(T));
        if (d == nullptr) throw std::bad_alloc();
        FData = static_cast<T*>(d);
        FCapacity = count;
    }
    T* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};
