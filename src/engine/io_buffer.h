#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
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

    // Growing leaves the new bytes as they are, for a read or a copy to fill: clearing them
    // first would cost as much as the copy.
    template <typename U> void construct(U* pointer) { ::new (static_cast<void*>(pointer)) U; }
    template <typename U, typename... Args> void construct(U* pointer, Args&&... args)
    {
        ::new (static_cast<void*>(pointer)) U(std::forward<Args>(args)...);
    }

    template <typename U> bool operator==(const PageAligned<U>& /*other*/) const { return true; }
};

// The bytes of a read or a write of the file layer. Appended to with Append: a vector's own
// insert copies byte by byte under an allocator of its own.
using IoBytes = std::vector<unsigned char, PageAligned<unsigned char>>;

inline void Append(IoBytes& bytes, const unsigned char* data, std::size_t count)
{
    std::size_t at = bytes.size();
    bytes.resize(at + count);
    std::memcpy(bytes.data() + at, data, count);
}

} // namespace vantrel
