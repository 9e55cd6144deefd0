/*
 * Wraps Qt's event delivery so that a standard exception thrown by a handler ends in the
 * replaceable errorDisplay.
 */
#include "app/application.h"

#include <QMessageBox>
#include <exception>

namespace vantrel {
namespace {

    void ShowMessageBox(const QString& caption, const QString& message)
    {
        QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok);
        // exec() runs a nested event loop, so events go on passing through notify while the box is
        // open.
        box.exec();
    }

} // namespace

std::function<void(const QString&, const QString&)> TApplication::errorDisplay = ShowMessageBox;

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
    // The event counts as not handled, since its handler did not finish.
    return false;
}

void TApplication::ShowError(const QString& message)
{
    errorDisplay(applicationDisplayName(), message);
}

} // namespace vantrel
