// SPDX-License-Identifier: MIT
// The open-file dialog for firmware images: the test seam, the real dialog's
// filters and title, a name that does not exist, cancel, and the name chosen
// last offered again.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "ui/FileDialog.h"

namespace {

// Runs act on the real file dialog once Execute has shown it.
void WithShownDialog(std::function<void(QFileDialog*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(dialog);
    });
}

}  // namespace

class TestUiFileDialog : public QObject {
    Q_OBJECT

private slots:
    void seamAnswersOnceWithTheNameAsGiven() {
        const QString longName = "/tmp/" + QString(300, 'n') + ".hex";
        OpenFileDialog dialog(nullptr);
        dialog.SetNextFileName(longName);
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName(), longName);

        // Used up: the next Execute shows the real dialog again.
        bool shown = false;
        WithShownDialog([&](QFileDialog* d) {
            shown = true;
            d->reject();
        });
        QVERIFY(!dialog.Execute());
        QVERIFY(shown);
        QCOMPARE(dialog.FileName(), longName);  // a cancel keeps the last name
    }

    void seamEmptyNameIsACancel() {
        OpenFileDialog dialog(nullptr);
        dialog.SetNextFileName("/tmp/first.hex");
        QVERIFY(dialog.Execute());
        dialog.SetNextFileName(QString());
        QVERIFY(!dialog.Execute());
        QCOMPARE(dialog.FileName(), QString("/tmp/first.hex"));
    }

    void realDialogOffersTheImageFilters() {
        QCOMPARE(OpenFileDialog::NameFilters(),
                 QStringList({"Hex files(*.hex) (*.hex)", "All files (*)"}));
        OpenFileDialog dialog(nullptr);
        dialog.SetTitle("Open firmware");
        QStringList filters;
        QString selectedFilter, title;
        QFileDialog::FileMode mode = QFileDialog::Directory;
        WithShownDialog([&](QFileDialog* d) {
            filters = d->nameFilters();
            selectedFilter = d->selectedNameFilter();
            title = d->windowTitle();
            mode = d->fileMode();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QVERIFY(!dialog.Execute());
        QCOMPARE(filters, QStringList({"Hex files(*.hex) (*.hex)", "All files (*)"}));
        QCOMPARE(selectedFilter, QString("Hex files(*.hex) (*.hex)"));
        QCOMPARE(title, QString("Open firmware"));
        QCOMPARE(mode, QFileDialog::AnyFile);
    }

    // A name that does not exist is returned; the upgrade reports it.
    // The next showing offers that name again.
    void realDialogTakesAMissingNameAndOffersItNextTime() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString missing = dir.filePath("missing.hex");
        OpenFileDialog dialog(nullptr);
        WithShownDialog([&](QFileDialog* d) {
            auto* nameEdit = d->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(nameEdit);
            nameEdit->setText(missing);
            QTest::keyClick(nameEdit, Qt::Key_Return);
        });
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName(), missing);

        QStringList offered;
        WithShownDialog([&](QFileDialog* d) {
            offered = d->selectedFiles();
            d->reject();
        });
        QVERIFY(!dialog.Execute());
        QCOMPARE(offered, QStringList({missing}));
    }
};

QTEST_MAIN(TestUiFileDialog)
#include "TestUiFileDialog.moc"
