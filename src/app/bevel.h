#pragma once

#include <QWidget>

namespace vantrel {

// A sunken line along one edge of its rectangle, as a divider between parts of the window.
class TBevel final : public QWidget {
public:
    enum class Edge { Top, Bottom };

    TBevel(Edge edge, QWidget* parent);

    Edge LineEdge() const { return edge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Edge edge_;
};

} // namespace vantrel
