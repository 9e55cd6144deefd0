/*
 * Asks for a folder and one of three ways to write messages, and hands both back as a SaveChoice.
 * The constructor builds the fields and ties Save and Cancel to accept and reject; the caller runs
 * the dialog and calls Choice once it was accepted. Nothing is written to disk here, and the
 * folder is passed on as it stands in the field.
 */
#include "viewer_qt/save_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vantrel {

SaveDialog::SaveDialog(size_t count, QWidget* parent)
    : QDialog(parent)
    , folder_(new QLineEdit(QDir::homePath()))
    , form_(new QComboBox)
{
    setWindowTitle(count == 1 ? tr("Save 1 message") : tr("Save %1 messages").arg(count));
    folder_->setAccessibleName(tr("Folder"));
    form_->setAccessibleName(tr("Form"));
    // Choice goes by the index of these entries, so their order must match the numbers tested
    // there.
    form_->addItem(tr("Numbered .eml files (mail_N.eml)"));
    form_->addItem(tr(".eml files named by date and subject"));
    form_->addItem(tr("One mbox file"));
    auto* browse = new QPushButton(tr("&Browse..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        QString folder = QFileDialog::getExistingDirectory(
            this, tr("Save into"), folder_->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // A cancelled folder dialog returns an empty string; the folder already in the field then
        // stays.
        if (!folder.isEmpty()) {
            folder_->setText(folder);
        }
    });
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QFormLayout(this);
    auto* folderLabel = new QLabel(tr("&Folder:"));
    folderLabel->setBuddy(folder_); // a row of two widgets gives its label no buddy of its own
    layout->addRow(folderLabel, folderRow);
    layout->addRow(tr("&Form:"), form_);
    layout->addRow(buttons);
    resize(520, sizeHint().height());
}

SaveChoice SaveDialog::Choice() const
{
    SaveChoice choice;
    choice.folder = folder_->text().toStdString();
    // Index 0 gives Eml with Number, index 1 gives Eml with DateSubject, and index 2 gives Mbox
    // with Number.
    choice.format = form_->currentIndex() == 2 ? OutputFormat::Mbox : OutputFormat::Eml;
    choice.names = form_->currentIndex() == 1 ? NameStyle::DateSubject : NameStyle::Number;
    return choice;
}

} // namespace vantrel
