/*
 * Checks for a display before any Qt object exists, then shows the window and runs the event loop
 * until it ends.
 */
#include "app/application.h"
#include "app/main_form.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Qt would abort without a word that a person can act on.
bool DisplayReachable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // QT_QPA_PLATFORM=offscreen passes without any display; an empty value counts as unset.
    return (platform != nullptr && *platform != '\0') || std::getenv("DISPLAY") != nullptr
        || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (!DisplayReachable()) {
        std::fputs("vantrel: no display here, so the window cannot open. "
                   "Recover from the command line instead: vantrel-cli MAILBOX.dbx\n",
            stderr);
        return 1;
    }
    vantrel::TApplication application(argc, argv);
    // This also catches what the form's constructor throws, which happens outside
    // TApplication::notify.
    try {
        vantrel::TMainForm form;
        vantrel::MainForm = &form;
        form.show();
        vantrel::TApplication::exec();
    } catch (const std::exception& error) {
        vantrel::TApplication::ShowError(QString::fromLocal8Bit(error.what()));
    }
    vantrel::MainForm = nullptr;
    return 0;
}
