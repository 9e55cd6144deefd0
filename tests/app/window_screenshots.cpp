// Draws the window in its three states into the folder named by its one argument:
// idle.png at start-up, busy.png during the analysis of a generated mailbox, and
// finished.png after the run. The run is a real one, held for a moment mid-extraction.
#include "window_test_support.h"

#include "engine/eml_sink.h"
#include "support/forwarding_files.h"
#include "support/mailbox_builder.h"
#include "window/window_owner.h"

#include <QDir>
#include <QLabel>
#include <atomic>
#include <thread>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

constexpr size_t kMessages = 6000;

void SaveMailbox(const std::filesystem::path& path)
{
    MailboxBuilder box(16 + kMessages * 2 * kChunk + 1024);
    for (size_t i = 0; i < kMessages; ++i) {
        box.Chain(Consecutive(1024 + i * 2 * kChunk, 2), MessageText(900, static_cast<unsigned>(i)));
    }
    box.Save(path);
}

bool Grab(TMainForm& form, const QDir& folder, const char* name)
{
    QCoreApplication::processEvents();
    bool saved = form.grab().save(folder.filePath(QString::fromLatin1(name)));
    if (!saved) {
        qCritical("cannot write %s", name);
    }
    return saved;
}

// The real file system, with the worker held before it begins message `held` until `release`.
class HoldingFiles final : public testing::ForwardingFiles {
public:
    HoldingFiles(std::string heldName, std::atomic<bool>& held, std::atomic<bool>& release)
        : heldName_(std::move(heldName))
        , held_(held)
        , release_(release)
    {
    }

    FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) override
    {
        if (path.ends_with(heldName_)) {
            held_ = true;
            while (!release_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return ForwardingFiles::OpenOutput(path, mode, error);
    }

private:
    std::string heldName_;
    std::atomic<bool>& held_;
    std::atomic<bool>& release_;
};

} // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    if (argc != 2) {
        qCritical("usage: vantrel_screenshots FOLDER");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    TempFolder work;
    SaveMailbox(work / "Inbox.dbx");
    TMainForm form;
    form.show();
    QTest::qWait(200);
    bool saved = Grab(form, folder, "idle.png");
    std::atomic<bool> held { false }, release { false };
    HoldingFiles files("/" + MessageFileName(kMessages * 6 / 10), held, release);
    form.seams.files = &files;
    ChooseInDialog(QString::fromStdString((work / "Inbox.dbx").string()));
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    saved = QTest::qWaitFor([&held] { return held.load(); }, 20000) && saved;
    QTest::qWait(2300); // two ticks of the clock
    saved = Grab(form, folder, "busy.png") && saved;
    release = true;
    saved = QTest::qWaitFor([&form] { return form.workerThread == nullptr; }, 60000) && saved;
    saved = Grab(form, folder, "finished.png") && saved;
    return saved ? 0 : 1;
}
