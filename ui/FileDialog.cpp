// SPDX-License-Identifier: MIT
#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QStringList>
// Wraps QFileDialog for choosing a firmware image. Execute either takes a name queued by
// SetNextFileName or shows a non-native open dialog that preselects the last chosen name, and it
// stores an accepted name for FileName.
OpenFileDialog::OpenFileDialog(QWidget* parent) : parent_(parent) {}

const QStringList& OpenFileDialog::NameFilters() {
    // "All files" is "*": "*.*" would hide names without a dot.
    static const QStringList filters = {"Hex files(*.hex) (*.hex)", "All files (*)"};
    return filters;
}

bool OpenFileDialog::Execute() {
    if (nextFileName_) {
        const QString answer = *nextFileName_;
        // Reset before answering, so the queued name answers only the next Execute.
        nextFileName_.reset();
        if (answer.isEmpty())
            return false;
        fileName_ = answer;
        return true;
    }
    QFileDialog dialog(parent_, title_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters());
    dialog.selectNameFilter(NameFilters().first());
    // Empty until a name has been chosen, so the first showing preselects nothing.
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().first();
    return true;
}
