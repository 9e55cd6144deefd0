#pragma once

#include <QApplication>
#include <functional>

namespace vantrel {

// The application object. An exception that escapes an event handler is shown by the
// error display, and the program goes on.
class TApplication final : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // A message box captioned with the application's title, with the error icon.
    static void ShowError(const QString& message);

    // What ShowError does: the message box, unless a test puts its own recorder here.
    static std::function<void(const QString& caption, const QString& message)> errorDisplay;
};

} // namespace vantrel
