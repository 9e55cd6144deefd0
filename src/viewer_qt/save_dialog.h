#pragma once

#include "viewer/message_saving.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace vantrel {

// Asks where and in which form messages are saved.
class SaveDialog final : public QDialog {
public:
    SaveDialog(size_t count, QWidget* parent);

    SaveChoice Choice() const;

private:
    QLineEdit* folder_;
    QComboBox* form_;
};

} // namespace vantrel
