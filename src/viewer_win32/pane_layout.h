#pragma once

namespace vantrel {

// A place in a window's client area, in pixels.
struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool Holds(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

// The bars between the panes that the pointer drags: across, between the mailboxes and the
// rest; down, between the list and the preview.
enum class Bar { None, Across, Down };

// Where the viewer's panes go: the store's mailboxes on the left, the search above the list of
// messages, the preview below it. The two bars keep their places in pixels at 96 dots per inch
// (the mailboxes' width) and in thousandths (the list's share of the height), so that they
// scale with the monitor and the window.
class PaneLayout {
public:
    struct Panes {
        Box mailboxes;
        Box search;
        Box list;
        Box preview;
        Box across;
        Box down;
    };

    // Places the panes in a client area of `width` x `height` (without the status bar).
    void Arrange(int width, int height, unsigned dpi, bool store, int searchHeight);
    const Panes& Places() const { return panes_; }
    Bar BarAt(int x, int y) const;
    // Moves `bar` to the point the pointer is at, within the window; Arrange again after it.
    void Drag(Bar bar, int x, int y);

    int MailboxWidth() const { return mailboxWidth_; }
    int ListShare() const { return listShare_; }
    // Takes back bars saved earlier; values out of bounds leave the defaults.
    void Restore(int mailboxWidth, int listShare);

private:
    int Px(int value) const;

    int mailboxWidth_ = 220; // at 96 dots per inch
    int listShare_ = 420; // thousandths of the height below the search
    unsigned dpi_ = 96;
    bool store_ = false;
    int width_ = 0;
    Panes panes_;
};

} // namespace vantrel
