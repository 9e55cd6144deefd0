#include "app/open_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace vantrel {

TOpenDialog::TOpenDialog(QWidget* owner)
    : QObject(owner)
    , dialog_(new QFileDialog(owner))
{
    // The Qt dialog on every platform: the same on each desktop, and one that tests can drive.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    // "*" rather than "*.*": on Linux a name without a dot is a file too.
    dialog_->setNameFilters({ QStringLiteral("DBX Files (*.dbx)"), QStringLiteral("All Files (*)") });
    dialog_->setDirectory(QDir::currentPath());
}

bool TOpenDialog::Execute()
{
    if (!FileName.empty()) {
        dialog_->selectFile(QFile::decodeName(FileName.c_str()));
    }
    const bool accepted = dialog_->exec() == QDialog::Accepted;
    // The file name's completion list is a window of its own: a path typed and taken with
    // Enter would leave it on screen after the dialog, where it would take the next click.
    for (QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
        if (completer->popup() != nullptr) {
            completer->popup()->hide();
        }
    }
    if (!accepted || dialog_->selectedFiles().isEmpty()) {
        return false;
    }
    QFileInfo chosen(dialog_->selectedFiles().constFirst());
    FileName = QFile::encodeName(chosen.absoluteFilePath()).toStdString();
    QDir::setCurrent(chosen.absolutePath());
    return true;
}

} // namespace vantrel
