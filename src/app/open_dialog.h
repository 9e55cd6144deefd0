#pragma once

#include <QObject>
#include <string>

class QFileDialog;
class QWidget;

namespace vantrel {

// The window's open-file dialog. It is kept between runs, so that it offers the last file,
// folder and filter again.
class TOpenDialog final : public QObject {
public:
    explicit TOpenDialog(QWidget* owner);

    // Shows the dialog modally. True when a file was chosen: `FileName` is then its full
    // path, and its folder is the current directory.
    bool Execute();

    // The full path of the file chosen last, in the file system's encoding.
    std::string FileName;

    QFileDialog* Dialog() const { return dialog_; }

private:
    QFileDialog* dialog_;
};

} // namespace vantrel
