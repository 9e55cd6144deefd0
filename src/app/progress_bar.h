#pragma once

#include <QProgressBar>

namespace vantrel {

// A progress bar that takes any 32-bit range, an empty one (maximum not above minimum)
// included: that shows as an empty bar rather than as Qt's busy animation.
class TProgressBar final : public QProgressBar {
public:
    explicit TProgressBar(QWidget* parent);

    void SetMin(int min);
    void SetMax(int max);
    void SetPosition(int position);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }

private:
    void Display();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

} // namespace vantrel
