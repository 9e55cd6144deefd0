#pragma once

#include <QLabel>
#include <functional>

namespace vantrel {

// A label, or a picture, that reports clicks and the pointer's coming and going. Each
// event is handled only where the window binds a handler to it.
class TLinkLabel final : public QLabel {
public:
    explicit TLinkLabel(QWidget* parent);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool pressed_ = false;
};

} // namespace vantrel
