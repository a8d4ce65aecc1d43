#include "help/LayoutHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace help {

// The heap a page's layout draws on is kept from one page to the next: a
// page's layout is a great many allocations, and memory new to the
// process is a fault at its first touch of each page (on some machines,
// virtual ones most, as costly as the layout itself). So blocks of up to
// 32 MB come from the heap rather than from a mapping of their own made
// anew each time, and the heap keeps up to 64 MB free for the next page.
// The heap is grown and touched once before the first page. The helper
// does it before it says it is ready (its start is no page's cost) and the
// window's process as it asks for its first page (not at the program's
// start: a user who never opens the help does not pay for it): the
// helper's figure is what the window pays only when both lay pages out
// from the same heap, its first large page included (a process left to
// the allocator's defaults pays for fresh mappings at every large page
// until its thresholds have grown).
//
// And both touch it again before each page: the window's own work between
// pages (the page's text and the book it reads) leaves less of it free and
// in one piece than the helper's does, and a fork in the window's process
// (libraries fork behind the program's back: the desktop bus's client
// starts its launcher that way when no session bus is found) leaves every
// page of it shared with the child until written, a fault each at its next
// write however soon the child is gone. The window does it a few
// megabytes at a turn of its event loop while the helper has the page, and
// the rest before it lays the page out.
namespace {

constexpr int kKeptMegabytes = 32;
constexpr int kMegabyte = 1024 * 1024;

// The megabytes every touch under way holds.
int& heldMegabytes()
{
    static int held = 0;
    return held;
}

// A megabyte of heap with every page of it written to: the process's own
// and mapped. Null when the memory bound allows no more.
void* touchedBlock()
{
    void* block = std::malloc(kMegabyte);
    if (!block)
        return nullptr;
    const long pageSize = std::max(4096L, ::sysconf(_SC_PAGESIZE));
#ifdef MADV_POPULATE_WRITE
    // Asked of the kernel first, a range at a time: far cheaper than a
    // fault a page where the memory is new or shared after a fork. The
    // writes then find each page mapped and writable; older kernels
    // refuse the advice and the writes do it all.
    const auto first = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) / pageSize * pageSize;
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + kMegabyte) / pageSize * pageSize;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
    // Through a volatile pointer: a store the compiler may not drop.
    volatile char* bytes = static_cast<char*>(block);
    for (long at = 0; at < kMegabyte; at += pageSize)
        bytes[at] = 0;
    return block;
}

} // namespace

void LayoutHeapTouch::FreeBlock::operator()(void* block) const
{
    std::free(block);
    --heldMegabytes();
}

LayoutHeapTouch::~LayoutHeapTouch()
{
    release();
}

void LayoutHeapTouch::release()
{
    // The last touched first: the heap gets them back as it gave them.
    while (!m_blocks.empty())
        m_blocks.pop_back();
    m_underWay = false;
}

void LayoutHeapTouch::Start()
{
    release();
    m_underWay = true;
}

bool LayoutHeapTouch::Go(int megabytes)
{
    if (!m_underWay)
        return true;
    // A tighter memory bound than the whole: the page gets what there is.
    bool bounded = false;
    for (int i = 0; i < megabytes && int(m_blocks.size()) < kKeptMegabytes; ++i) {
        void* block = touchedBlock();
        if (!block) {
            bounded = true;
            break;
        }
        m_blocks.emplace_back(block);
        ++heldMegabytes();
    }
    if (!bounded && int(m_blocks.size()) < kKeptMegabytes)
        return false;
    release();
    return true;
}

void TouchLayoutHeap()
{
    LayoutHeapTouch touch;
    touch.Start();
    touch.Go();
}

int HeldLayoutHeapMegabytes()
{
    return heldMegabytes();
}

void KeepLayoutHeap()
{
    static bool kept = false;
    if (kept)
        return;
    kept = true;
    ::mallopt(M_MMAP_THRESHOLD, kKeptMegabytes * kMegabyte);
    ::mallopt(M_TRIM_THRESHOLD, 2 * kKeptMegabytes * kMegabyte);
    TouchLayoutHeap();
}

} // namespace help
