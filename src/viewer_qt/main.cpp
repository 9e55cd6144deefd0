/*
 * Starts the viewer: it reads the command line, looks for a display, and only then creates the Qt
 * application and its window. Help, version and unknown options are answered before Qt starts, so
 * they work without a display. The exit code is 2 for an unknown option and 1 when there is no
 * display.
 */
#include "viewer/viewer_texts.h"
#include "viewer_qt/viewer_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool DisplayReachable()
{
    // Only the environment is looked at; no connection is tried. A platform named outright counts
    // too, since one such as "offscreen" needs no display server.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return (platform != nullptr && *platform != '\0') || std::getenv("DISPLAY") != nullptr
        || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vantrel-view %s\n", VANTREL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(vantrel::kViewerHelp, stdout);
            return 0;
        }
        if (argv[i][0] == '-' && std::strcmp(argv[i], "--") != 0 && path == nullptr) {
            std::fprintf(stderr, "vantrel-view: unknown option %s\n%s", argv[i], vantrel::kViewerHelp);
            return 2;
        }
        if (std::strcmp(argv[i], "--") != 0) {
            path = argv[i];
        }
    }
    // Must come before QApplication, which aborts the process by itself when it cannot load a
    // platform.
    if (!DisplayReachable()) {
        std::fputs("vantrel-view: no display here, so the viewer cannot open.\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Vantrel");
    QApplication::setApplicationName("Vantrel Viewer");
    QApplication::setApplicationVersion(VANTREL_VERSION);
    vantrel::ViewerWindow window;
    window.show();
    if (path != nullptr) {
        // The argument comes in the system's 8-bit encoding, not necessarily as Latin-1.
        window.OpenPath(QString::fromLocal8Bit(path));
    }
    return QApplication::exec();
}
