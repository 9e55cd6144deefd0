#pragma once

#include "viewer/viewer_model.h"

#include <QMainWindow>

#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QTableView;
class QTemporaryDir;

namespace vantrel {

class MessageTable;
class PreviewPane;

// The viewer's window: the store's mailboxes, the list of messages with its search, and the
// preview. It draws the model and hands it the user's input, nothing more.
class ViewerWindow final : public QMainWindow {
public:
    explicit ViewerWindow(QWidget* parent = nullptr);
    ~ViewerWindow() override;

    void OpenPath(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void BuildPanes();
    void Wake();
    void TakeUpdate();
    void ShowMailboxes();
    void ShowStatus();
    void Choose(const QModelIndex& current);
    void ShowChoice();
    void ShowPreview();
    std::vector<uint32_t> ChosenIds() const;
    void OpenFile();
    void OpenFolder();
    void SaveMessages(const std::vector<uint32_t>& ids);
    void OpenInMailProgram();
    void About();
    void Restore();
    void FitScreen();

    ViewerModel model_;
    std::atomic<bool> wakePending_ { false };
    MessageTable* table_;
    QSplitter* across_;
    QSplitter* down_;
    QListWidget* mailboxes_;
    QLineEdit* search_;
    QTableView* list_;
    PreviewPane* preview_;
    QLabel* count_;
    QLabel* progress_;
    uint64_t previewVersion_ = UINT64_MAX; // the model's PreviewVersion that the preview shows
    bool showingChoice_ = false; // the list is being set to the model's choice, not by the user
    std::unique_ptr<QTemporaryDir> temporary_;
};

} // namespace vantrel
