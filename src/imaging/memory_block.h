// CMemoryBlock: raw memory of a size fixed at construction, from movable global memory on Windows.
#pragma once

#include <cstdint>

class CMemoryBlock {
  public:
    explicit CMemoryBlock(std::uint32_t size);
    CMemoryBlock(const CMemoryBlock&) = delete;
    CMemoryBlock& operator=(const CMemoryBlock&) = delete;

    // Unlocks and frees the block.
    virtual ~CMemoryBlock();
    // True when the allocation at construction succeeded.
    virtual bool IsAllocated() const { return allocated_; }
    virtual std::uint32_t GetSize() const { return size_; }
    // Locks the block on the first call and returns its address, the same address afterwards; null when
    // nothing was allocated. The block stays locked until destruction.
    virtual std::uint8_t* Lock();

  private:
    bool allocated_ = false;
    bool locked_ = false;
    std::uint32_t size_ = 0;
    void* handle_ = nullptr;
    std::uint8_t* address_ = nullptr;
};
