#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace vantrel {

// Allocates on page boundaries. The system copies file data into or out of such memory
// several times faster than into the 16-byte alignment that the heap gives for large blocks,
// and a read or write of the file layer is mostly that copy.
template <typename T> struct PageAligned {
    using value_type = T;
    static constexpr std::align_val_t kAlignment { 4096 };

    PageAligned() = default;
    template <typename U> explicit PageAligned(const PageAligned<U>& /*other*/) { }

    T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T), kAlignment)); }
    void deallocate(T* pointer, std::size_t /*count*/) { ::operator delete(pointer, kAlignment); }

    template <typename U> bool operator==(const PageAligned<U>& /*other*/) const { return true; }
};

// The bytes of a read or a write of the file layer.
using IoBytes = std::vector<unsigned char, PageAligned<unsigned char>>;

} // namespace vantrel
