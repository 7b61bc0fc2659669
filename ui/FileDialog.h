// SPDX-License-Identifier: MIT
// The open-file dialog the main window picks firmware images with. It
// accepts the name of a file that does not exist, and a later showing
// offers the name chosen last.
#pragma once

#include <QString>
#include <optional>

class QWidget;

class OpenFileDialog {
public:
    explicit OpenFileDialog(QWidget* parent);

    void SetTitle(const QString& title) { title_ = title; }
    QString Title() const { return title_; }
    // Runs the dialog; true when the operator chose a name.
    bool Execute();
    QString FileName() const { return fileName_; }

    // Tests: the next Execute answers with name without showing anything;
    // an empty name answers as a cancel.
    void SetNextFileName(const QString& name) { nextFileName_ = name; }

    static const QStringList& NameFilters();

private:
    QWidget* parent_;
    QString title_;
    QString fileName_;
    std::optional<QString> nextFileName_;
};
