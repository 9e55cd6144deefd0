#include "app/link_label.h"

#include <QMouseEvent>

namespace vantrel {
namespace {

    void Call(const std::function<void()>& handler)
    {
        if (handler) {
            handler();
        }
    }

} // namespace

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
}

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

// A click is a press and a release of the left button, both over the label.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        Call(OnClick);
    }
}

// The second press of a double click is no click of its own.
void TLinkLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressed_ = false;
    if (event->button() == Qt::LeftButton) {
        Call(OnDblClick);
    }
}

void TLinkLabel::enterEvent(QEnterEvent* /*event*/)
{
    Call(OnMouseEnter);
}

void TLinkLabel::leaveEvent(QEvent* /*event*/)
{
    Call(OnMouseLeave);
}

} // namespace vantrel
