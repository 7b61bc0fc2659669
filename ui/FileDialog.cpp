// SPDX-License-Identifier: MIT
#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QStringList>
#include <optional>

namespace {

std::optional<QString> nextFileName;

}  // namespace

OpenFileDialog::OpenFileDialog(QWidget* parent) : parent_(parent) {}

const QStringList& OpenFileDialog::NameFilters() {
    // "All files" is "*": "*.*" would hide names without a dot.
    static const QStringList filters = {"Hex files(*.hex) (*.hex)", "All files (*)"};
    return filters;
}

void OpenFileDialog::SetNextFileName(const QString& name) { nextFileName = name; }

bool OpenFileDialog::Execute() {
    if (nextFileName) {
        const QString answer = *nextFileName;
        nextFileName.reset();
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
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().first();
    return true;
}
