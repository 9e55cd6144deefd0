#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

// Tells every open or read of a file in one folder, from the kernel's own notices (inotify), on
// a thread that waits for them: no timing is involved. A FIFO in the folder is held open for
// writing, so that an open of it returns; when one is seen the test ends at once with what was
// opened, since a read of it would wait for good.
class OpenWatch {
public:
    OpenWatch(const QString& folder, const QString& fifo)
        : folder_(folder)
        , fifo_(fifo)
        , notices_(inotify_init1(IN_CLOEXEC))
    {
        if (!fifo.isEmpty()) {
            writer_ = open(Path(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC); // before the watch
        }
        inotify_add_watch(notices_, folder.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
        thread_ = std::thread([this] { Watch(); });
    }

    ~OpenWatch()
    {
        Finish();
        if (writer_ >= 0) {
            close(writer_);
        }
        close(notices_);
    }

    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Ready() const { return notices_ >= 0 && (fifo_.isEmpty() || writer_ >= 0); }

    // The names opened or read until now; the watch ends with the notice of a file of its own.
    QStringList Finish()
    {
        if (thread_.joinable()) {
            int mark = open(Path(kMark).constData(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600);
            close(mark);
            thread_.join();
        }
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    static constexpr const char* kMark = "watch-ends";

    QByteArray Path(const QString& name) const { return (folder_ + '/' + name).toLocal8Bit(); }

    void Watch()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t got = read(notices_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
                QString name = notice->len > 0 ? QString::fromLocal8Bit(notice->name) : QString();
                if (name == kMark) {
                    return;
                }
                Note(name);
            }
            if (got <= 0) {
                return;
            }
        }
    }

    void Note(const QString& name)
    {
        std::lock_guard lock(mutex_);
        if (!opened_.contains(name)) {
            opened_ << name;
        }
        if (name == fifo_) {
            std::fprintf(stderr, "FAIL: the preview opened %s\n", qPrintable(opened_.join(", ")));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    QString folder_;
    QString fifo_;
    int notices_ = -1;
    int writer_ = -1;
    std::mutex mutex_;
    QStringList opened_;
    std::thread thread_;
};
