#pragma once
// A fixed-size array that starts as zero bytes taken from the allocator's zeroed memory, so a
// large ring or frame buffer costs memory pages only where it is written; a value-initialised
// vector writes, and so maps, every page at construction.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace gba {

template <class T> class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "zero bytes must be a whole element");

public:
    // Throws std::bad_alloc when the memory is not there.
    explicit ZeroedArray(size_t n) : ZeroedArray(n, std::nothrow) {
        if (n != 0 && !data_) throw std::bad_alloc();
    }
    // Empty (size 0, no data) when n is 0 or the memory is not there.
    ZeroedArray(size_t n, std::nothrow_t)
        : data_(n ? static_cast<T*>(std::calloc(n, sizeof(T))) : nullptr), size_(data_ ? n : 0) {}
    ZeroedArray(const ZeroedArray& o) : ZeroedArray(o.size_) { std::memcpy(data(), o.data(), o.size_ * sizeof(T)); }
    ZeroedArray& operator=(const ZeroedArray& o) {
        if (this != &o) *this = ZeroedArray(o);
        return *this;
    }
    ZeroedArray(ZeroedArray&&) noexcept = default;
    ZeroedArray& operator=(ZeroedArray&&) noexcept = default;

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_.get()[i]; }
    const T& operator[](size_t i) const { return data_.get()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data_;
    size_t size_;
};

}  // namespace gba
