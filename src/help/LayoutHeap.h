#pragma once
// The heap a page's layout draws on, kept and touched the same way in the
// help window's process and in its page-layout helper: the helper's figure
// for a page is what the window pays only when both lay it out from the
// same heap.

#include <limits>
#include <memory>
#include <vector>

namespace help {

// Keeps the heap a page's layout draws on from one page to the next, and
// grows and touches it once: done by the helper before its first page and
// by the window's process as it asks for its first page, so that neither
// meets memory new to it at a page the other would not. Once a process;
// later calls do nothing.
void KeepLayoutHeap();

// Touches the kept heap again before a page is laid out: 32 MB of free
// heap made this process's own and mapped, whatever was made of it since
// (a fork leaves each page of it to fault at its next write). A touch
// belongs to what started it: the blocks it has touched are held while it
// is under way (one freed early would be handed out again to the next)
// and freed when it ends or when it goes. Start begins one (anew, when
// one is under way); Go goes on with it, at most `megabytes` this call,
// and is true when none is left. A page view's helper starts one with
// every page it asks about and finishes it before the page is laid out;
// the helper process, before each page.
class LayoutHeapTouch {
public:
    LayoutHeapTouch() = default;
    ~LayoutHeapTouch();
    LayoutHeapTouch(const LayoutHeapTouch&) = delete;
    LayoutHeapTouch& operator=(const LayoutHeapTouch&) = delete;

    void Start();
    bool Go(int megabytes = std::numeric_limits<int>::max());

private:
    void release();

    struct FreeBlock {
        void operator()(void* block) const;
    };
    std::vector<std::unique_ptr<void, FreeBlock>> m_blocks;
    bool m_underWay = false;
};

// A whole touch at once.
void TouchLayoutHeap();

// The megabytes of touched blocks every touch under way in this process
// holds (for tests).
int HeldLayoutHeapMegabytes();

} // namespace help
