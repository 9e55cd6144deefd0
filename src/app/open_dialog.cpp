#include "app/open_dialog.h"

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
    if (dialog_->exec() != QDialog::Accepted || dialog_->selectedFiles().isEmpty()) {
        return false;
    }
    QFileInfo chosen(dialog_->selectedFiles().constFirst());
    FileName = QFile::encodeName(chosen.absoluteFilePath()).toStdString();
    QDir::setCurrent(chosen.absolutePath());
    return true;
}

} // namespace vantrel
