// SPDX-License-Identifier: MIT
// The IP address and password dialogs: settings, the address check and its
// message, OK's enabled state, masking, length limits and modal results.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "tests/ui/WindowFixture.h"
#include "ui/AppMessage.h"
#include "ui/Inputip.h"
#include "ui/Main.h"
#include "ui/Passwd.h"

using namespace qmb::test;

// Checks frmIP and frmPasswd, the dialogs the fixture provides. ExecWith runs a dialog modally
// while its lambda acts on the shown widgets, then returns the modal result, which these checks
// expect as 1 for OK and 2 for any cancel.
class TestUiInputDialogs : public WindowFixture {
    Q_OBJECT

private slots:
    // Whoever shows a dialog clears its edit box first.
    void init() {
        // Qt calls init before every test function, and the dialogs are shared across them, so
        // without clearing, text typed in one test would sit in front of the next test's
        // keystrokes.
        frmIP->addressEdit->clear();
        frmPasswd->passwordEdit->clear();
    }

    void settings() {
        QCOMPARE(frmIP->windowTitle(), QString("Input the IP address"));
        QCOMPARE(frmIP->size(), QSize(283, 78));
        QCOMPARE(frmIP->addressEdit->geometry(), QRect(16, 16, 137, 21));
        QCOMPARE(frmIP->addressEdit->maxLength(), 15);
        QCOMPARE(frmIP->okButton->text(), QString("OK"));
        QVERIFY(frmIP->okButton->isDefault());
        QCOMPARE(frmIP->cancelButton->text(), QString("Cancel"));

        QCOMPARE(frmPasswd->windowTitle(), QString("Input the device password"));
        QCOMPARE(frmPasswd->size(), QSize(284, 75));
        QCOMPARE(frmPasswd->passwordEdit->maxLength(), 32);
        QCOMPARE(frmPasswd->passwordEdit->echoMode(), QLineEdit::Password);
        QVERIFY(frmPasswd->okButton->isDefault());

        // Tab order: the edit box first in one, last in the other.
        QCOMPARE(frmIP->nextInFocusChain(), frmIP->addressEdit);
        QCOMPARE(frmIP->addressEdit->nextInFocusChain(), frmIP->okButton);
        QCOMPARE(frmIP->okButton->nextInFocusChain(), frmIP->cancelButton);
        // The password box comes last in its chain, yet editBoxHasTheFocusOnShow still expects it
        // to hold the focus when the dialog shows.
        QCOMPARE(frmPasswd->nextInFocusChain(), frmPasswd->okButton);
        QCOMPARE(frmPasswd->okButton->nextInFocusChain(), frmPasswd->cancelButton);
        QCOMPARE(frmPasswd->cancelButton->nextInFocusChain(), frmPasswd->passwordEdit);
    }

    void addressCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("dotted") << "198.18.1.10" << true;
        QTest::newRow("one number") << "10" << false;
        QTest::newRow("two parts") << "1.2" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("three parts, last above 255") << "198.18.266" << false;
        QTest::newRow("hex part") << "0xc6.18.1.10" << false;
        QTest::newRow("zero-padded part") << "198.18.1.012" << false;
        QTest::newRow("trailing junk") << "198.18.1.11 zz" << false;
        QTest::newRow("zero") << "0.0.0.0" << false;
        QTest::newRow("zero, short") << "0" << false;
        QTest::newRow("broadcast") << "255.255.255.255" << false;
        QTest::newRow("part above 255") << "256.1.1.1" << false;
        QTest::newRow("letters") << "abc.def" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("format text") << "%s%n%x%d" << false;
    }
    void addressCheck() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        AppMessageRecorder recorder(appMessages);
        bool openAfterOk = false;
        QString textAfterOk;
        // State is read right after the OK click while the dialog still runs, since a refused
        // address leaves it open and only the Cancel click then ends the run with 2.
        const int result = ExecWith(frmIP, [&] {
            QTest::keyClicks(frmIP->addressEdit, text);
            QTest::mouseClick(frmIP->okButton, Qt::LeftButton);
            openAfterOk = frmIP->isVisible();
            textAfterOk = frmIP->addressEdit->text();
            if (openAfterOk)
                QTest::mouseClick(frmIP->cancelButton, Qt::LeftButton);
        });
        // Refused or not, the dialog leaves the text as typed.
        QCOMPARE(textAfterOk, text);
        if (accepted) {
            QCOMPARE(result, 1);
            QVERIFY(!openAfterOk);
            QVERIFY(recorder.messages.empty());
            QCOMPARE(frmIP->addressEdit->text(), text);  // returned as typed
        } else {
            QVERIFY(openAfterOk);
            QCOMPARE(result, 2);
            QCOMPARE(recorder.messages.size(), size_t(1));
            // The typed text comes back literally inside the brackets, so the format-text row
            // expects %s%n%x%d unchanged in the message.
            QCOMPARE(recorder.messages[0].text, "Invalidate IP address [" + text + "]");
            QCOMPARE(recorder.messages[0].kind, MessageKind::Warning);
        }
    }

    void refusalThenCorrectionEndsWithOk() {
        AppMessageRecorder recorder(appMessages);
        const int result = ExecWith(frmIP, [&] {
            QTest::keyClicks(frmIP->addressEdit, "255.255.255.255");
            // Return acts as the default OK button, so it runs the same address check as a click.
            QTest::keyClick(frmIP->addressEdit, Qt::Key_Return);
            QVERIFY(frmIP->isVisible());
            // Selecting all makes the new address replace the refused one instead of being
            // appended to it.
            frmIP->addressEdit->selectAll();
            QTest::keyClicks(frmIP->addressEdit, "198.18.1.7");
            QTest::keyClick(frmIP->addressEdit, Qt::Key_Return);
        });
        QCOMPARE(result, 1);
        QCOMPARE(frmIP->addressEdit->text(), QString("198.18.1.7"));
        // Only the first, refused attempt posts a message; the accepted one posts none.
        QCOMPARE(recorder.messages.size(), size_t(1));
        QCOMPARE(recorder.messages[0].text, QString("Invalidate IP address [255.255.255.255]"));
    }

    void okEnabledOnlyWithText() {
        frmIP->addressEdit->setText("1.2.3.4");
        QVERIFY(frmIP->okButton->isEnabled());
        frmIP->addressEdit->clear();  // the main window's clearing
        QVERIFY(!frmIP->okButton->isEnabled());

        bool openAfterEmptyEnter = false;
        bool enabledStates[3] = {};
        const int result = ExecWith(frmIP, [&] {
            enabledStates[0] = frmIP->okButton->isEnabled();
            // With the box empty, OK is disabled, so Return accepts nothing and the dialog stays
            // open.
            QTest::keyClick(frmIP->addressEdit, Qt::Key_Return);
            openAfterEmptyEnter = frmIP->isVisible();
            QTest::keyClick(frmIP->addressEdit, Qt::Key_1);
            enabledStates[1] = frmIP->okButton->isEnabled();
            // Typing one character enables OK and deleting it disables OK again; the state follows
            // whether there is text, since "1" alone is no valid address.
            QTest::keyClick(frmIP->addressEdit, Qt::Key_Backspace);
            enabledStates[2] = frmIP->okButton->isEnabled();
            QTest::keyClick(frmIP, Qt::Key_Escape);
        });
        QCOMPARE(result, 2);
        QVERIFY(openAfterEmptyEnter);
        QVERIFY(!enabledStates[0]);
        QVERIFY(enabledStates[1]);
        QVERIFY(!enabledStates[2]);
    }

    // Six rows: each dialog with Escape, the Cancel button and a plain close request; row names
    // use the dialog's object name.
    void cancelResults_data() {
        QTest::addColumn<QDialog*>("dialog");
        QTest::addColumn<QString>("how");
        for (QDialog* d : {static_cast<QDialog*>(frmIP), static_cast<QDialog*>(frmPasswd)})
            for (const char* how : {"Escape", "Cancel", "close"})
                QTest::addRow("%s %s", qPrintable(d->objectName()), how) << d << QString(how);
    }
    void cancelResults() {
        QFETCH(QDialog*, dialog);
        QFETCH(QString, how);
        // Both dialogs are searched by the object names Edit1 and Button2, so each dialog must
        // keep these names for edit and cancel to be found.
        auto* edit = dialog->findChild<QLineEdit*>("Edit1");
        auto* cancel = dialog->findChild<QPushButton*>("Button2");
        const int result = ExecWith(dialog, [&] {
            // Text is typed first so that a cancel with text in the box is shown to give 2 as
            // well.
            QTest::keyClicks(edit, "10");
            if (how == "Escape")
                QTest::keyClick(edit, Qt::Key_Escape);
            else if (how == "Cancel")
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                dialog->close();
        });
        // Escape, Cancel and a close request alike give 2; a close request on a QDialog rejects
        // it.
        QCOMPARE(result, 2);
        QVERIFY(!dialog->isVisible());
    }

    void editBoxHasTheFocusOnShow_data() {
        QTest::addColumn<QDialog*>("dialog");
        QTest::newRow("frmIP") << static_cast<QDialog*>(frmIP);
        QTest::newRow("frmPasswd") << static_cast<QDialog*>(frmPasswd);
    }
    void editBoxHasTheFocusOnShow() {
        QFETCH(QDialog*, dialog);
        QWidget* focused = nullptr;
        ExecWith(dialog, [&] {
            // The focus widget is read while the dialog is shown, before Escape ends it.
            focused = dialog->focusWidget();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QCOMPARE(focused, dialog->findChild<QLineEdit*>("Edit1"));
    }

    // The edit box's own limit cuts typed and pasted text alike, and the
    // caller reads exactly what the edit box holds.
    void inputStopsAtTheLengthLimits_data() {
        QTest::addColumn<QDialog*>("dialog");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("kept");
        const QString address = "198.018.001.0107777";
        // Cut to its first 32 characters by the password box's limit.
        const QString password = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40
        for (bool pasted : {false, true}) {
            const char* how = pasted ? "pasted" : "typed";
            QTest::addRow("frmIP %s", how) << static_cast<QDialog*>(frmIP) << address << pasted
                                           << address.left(15);
            QTest::addRow("frmPasswd %s", how) << static_cast<QDialog*>(frmPasswd) << password
                                               << pasted << password.left(32);
        }
    }
    void inputStopsAtTheLengthLimits() {
        QFETCH(QDialog*, dialog);
        QFETCH(QString, input);
        QFETCH(bool, pasted);
        QFETCH(QString, kept);
        auto* edit = dialog->findChild<QLineEdit*>("Edit1");
        AppMessageRecorder recorder(appMessages);  // frmIP may refuse the cut address
        // The clipboard is filled before the run so that Ctrl+V inside it pastes the whole input,
        // which the edit box then cuts at its limit.
        if (pasted)
            QGuiApplication::clipboard()->setText(input);
        const int result = ExecWith(dialog, [&] {
            if (pasted)
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            else
                QTest::keyClicks(edit, input);
            // Return submits the cut text; frmPasswd closes with 1, while frmIP stays open after
            // refusing it and is closed by Escape.
            QTest::keyClick(edit, Qt::Key_Return);
            if (dialog->isVisible())
                QTest::keyClick(edit, Qt::Key_Escape);
        });
        // The row's kept text fixes the limit: 15 for frmIP and 32 for frmPasswd.
        QCOMPARE(edit->maxLength(), kept.size());
        QCOMPARE(edit->text(), kept);
        // Only frmPasswd's result is checked, since for frmIP the cut address is refused and
        // Escape ends the run.
        if (dialog == frmPasswd)
            QCOMPARE(result, 1);
    }

    void passwordIsMaskedWithStars() {
        frmPasswd->passwordEdit->setText("s3cr#t");
        // Six characters show as six stars, while text() still returns the plain value the caller
        // reads.
        QCOMPARE(frmPasswd->passwordEdit->displayText(), QString("******"));
        QCOMPARE(frmPasswd->passwordEdit->text(), QString("s3cr#t"));
    }

    void passwordOkWithAnyTextTheEmptyOneIncluded_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("empty, Enter") << QString() << true;
        QTest::newRow("empty, OK") << QString() << false;
        QTest::newRow("text, Enter") << "0.0.0.0" << true;
    }
    void passwordOkWithAnyTextTheEmptyOneIncluded() {
        QFETCH(QString, text);
        QFETCH(bool, byEnter);
        AppMessageRecorder recorder(appMessages);
        const int result = ExecWith(frmPasswd, [&] {
            QTest::keyClicks(frmPasswd->passwordEdit, text);
            if (byEnter)
                QTest::keyClick(frmPasswd->passwordEdit, Qt::Key_Return);
            else
                QTest::mouseClick(frmPasswd->okButton, Qt::LeftButton);
        });
        QCOMPARE(result, 1);
        QCOMPARE(frmPasswd->passwordEdit->text(), text);
        QVERIFY(recorder.messages.empty());
    }
};

QTEST_MAIN(TestUiInputDialogs)
#include "TestUiInputDialogs.moc"
