#pragma once

#include "window/window_owner.h"

#include <QObject>
#include <QTimer>

namespace vantrel {

// The change carrier's ties to Qt's event loop: a posted event wakes the UI thread, a
// single-shot timer measures the frame.
class TQtCarrierHost final : public QObject, public ICarrierHost {
public:
    TQtCarrierHost();

    // Before the first request: the carrier that the events are delivered to.
    void Attach(TWindowOwner& carrier);

    void RequestDrain() override;
    void StartFrame() override;

protected:
    void customEvent(QEvent* event) override;

private:
    TWindowOwner* carrier_ = nullptr;
    QTimer frame_;
};

} // namespace vantrel
