#include "app/qt_carrier_host.h"

#include <QCoreApplication>
#include <QEvent>

namespace vantrel {
namespace {

    const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
    constexpr int kFrameMilliseconds = 15;

} // namespace

TQtCarrierHost::TQtCarrierHost()
{
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMilliseconds);
    connect(&frame_, &QTimer::timeout, this, [this] { carrier_->FrameEnded(); });
}

void TQtCarrierHost::Attach(TWindowOwner& carrier)
{
    carrier_ = &carrier;
}

void TQtCarrierHost::RequestDrain()
{
    QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
}

void TQtCarrierHost::StartFrame()
{
    frame_.start();
}

// The drain request is the only event ever posted to this object.
void TQtCarrierHost::customEvent(QEvent* /*event*/)
{
    carrier_->Drain();
}

} // namespace vantrel
