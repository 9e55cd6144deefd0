/*
 * Paints a groove two pixels high, a dark row over a light one.
 */
#include "app/bevel.h"

#include <QPainter>

namespace vantrel {

TBevel::TBevel(Edge edge, QWidget* parent)
    : QWidget(parent)
    , edge_(edge)
{
}

void TBevel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // With a height of 10, Bottom gives rows 8 and 9, Top rows 0 and 1.
    int y = edge_ == Edge::Top ? 0 : height() - 2;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, y, width() - 1, y);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, y + 1, width() - 1, y + 1);
}

} // namespace vantrel
