#include "app/progress_bar.h"

#include <algorithm>

namespace vantrel {

TProgressBar::TProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    setTextVisible(false);
    Display();
}

void TProgressBar::SetMin(int min)
{
    min_ = min;
    Display();
}

void TProgressBar::SetMax(int max)
{
    max_ = max;
    Display();
}

void TProgressBar::SetPosition(int position)
{
    position_ = position;
    Display();
}

// QProgressBar ignores a value outside its range; the bar shows it clamped instead.
void TProgressBar::Display()
{
    if (max_ <= min_) {
        setRange(0, 1);
        setValue(0);
        return;
    }
    setRange(min_, max_);
    setValue(std::clamp(position_, min_, max_));
}

} // namespace vantrel
