/*
 * Computes pixel rectangles for the viewer's panes and the two bars between them, without touching
 * a window. Arrange stores the resolution, width and rectangles that BarAt and Drag read, so it
 * has to run before them. Drag and Restore change only the stored bar positions; the rectangles
 * follow at the next Arrange.
 */
#include "viewer_win32/pane_layout.h"

#include <algorithm>

namespace vantrel {
namespace {

    constexpr int kGap = 5; // a bar's thickness at 96 dots per inch
    constexpr int kMargin = 4;
    constexpr int kSmallestPane = 60;

} // namespace

// Rounds to the nearest pixel: 5 at 144 dots per inch gives (720 + 48) / 96 = 8.
int PaneLayout::Px(int value) const
{
    return static_cast<int>((static_cast<long long>(value) * dpi_ + 48) / 96);
}

void PaneLayout::Arrange(int width, int height, unsigned dpi, bool store, int searchHeight)
{
    dpi_ = dpi == 0 ? 96 : dpi;
    store_ = store;
    width_ = width;
    const int gap = Px(kGap);
    const int margin = Px(kMargin);
    int left = margin;
    panes_ = {};
    if (store) {
        // The max keeps the upper bound from falling under the lower one in a narrow window, which
        // std::clamp does not allow.
        int across = std::clamp(Px(mailboxWidth_), Px(kSmallestPane), std::max(Px(kSmallestPane), width / 2));
        panes_.mailboxes = { margin, margin, across, std::max(0, height - 2 * margin) };
        panes_.across = { margin + across, margin, gap, panes_.mailboxes.height };
        left = margin + across + gap;
    }
    const int right = std::max(left, width - margin);
    panes_.search = { left, margin, right - left, searchHeight };
    const int top = margin + searchHeight + Px(3);
    const int below = std::max(0, height - margin - top - gap);
    // At 96 dots per inch, 600 pixels give a list of 252, within 60 to 540; with only 100, the
    // list takes 60 and the preview 40.
    const int listHeight = std::clamp(below * listShare_ / 1000, std::min(below, Px(kSmallestPane)),
        std::max(std::min(below, Px(kSmallestPane)), below - Px(kSmallestPane)));
    panes_.list = { left, top, right - left, listHeight };
    panes_.down = { left, top + listHeight, right - left, gap };
    panes_.preview = { left, top + listHeight + gap, right - left, below - listHeight };
}

Bar PaneLayout::BarAt(int x, int y) const
{
    if (store_ && panes_.across.Holds(x, y)) {
        return Bar::Across;
    }
    return panes_.down.Holds(x, y) ? Bar::Down : Bar::None;
}

void PaneLayout::Drag(Bar bar, int x, int y)
{
    if (bar == Bar::Across) {
        const int pixels = std::clamp(x - Px(kMargin), Px(kSmallestPane), std::max(Px(kSmallestPane), width_ / 2));
        // The inverse of Px, so that the width holds on another monitor: 330 pixels at 144 are
        // kept as 220.
        mailboxWidth_ = static_cast<int>((static_cast<long long>(pixels) * 96 + dpi_ / 2) / dpi_);
    } else if (bar == Bar::Down) {
        const int top = panes_.list.top;
        const int below = panes_.list.height + panes_.preview.height;
        if (below > 0) {
            listShare_ = std::clamp((y - top) * 1000 / below, 50, 950);
        }
    }
}

void PaneLayout::Restore(int mailboxWidth, int listShare)
{
    if (mailboxWidth >= kSmallestPane && mailboxWidth <= 2000) {
        mailboxWidth_ = mailboxWidth;
    }
    if (listShare >= 50 && listShare <= 950) {
        listShare_ = listShare;
    }
}

} // namespace vantrel
