// SPDX-License-Identifier: MIT
// The application shell: placement of dialogs, messages, the About box, the
// shared look, and start-up with its guard.
#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <stdexcept>

#include "tests/ui/WindowFixture.h"

#include "ui/About.h"
#include "ui/AppMessage.h"
#include "ui/AppTitle.h"
#include "ui/BevelPanel.h"
#include "ui/DeviceListView.h"
#include "ui/FormLook.h"
#include "ui/Inputip.h"
#include "ui/Main.h"
#include "ui/Passwd.h"
#include "ui/Placement.h"
#include "ui/Progress.h"
#include "ui/Search.h"
#include "ui/Startup.h"
#include "ui/UtilityApplication.h"

using namespace qmb::test;

namespace {

QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

// Whether a main window is still there.
bool MainWindowAlive() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmMain")
            return true;
    return false;
}

int loopRuns = 0;
int FakeLoop() {
    ++loopRuns;
    return 0;
}

// Throws from its event handler.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

}  // namespace

class TestUiShell : public WindowFixture {
    Q_OBJECT

public:
    explicit TestUiShell(AppMessages& appMessages) : WindowFixture(appMessages) {}

private slots:
    void initTestCase() { QVERIFY(OpenWindow(false)); }

    void centerPosition_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        const QSize screen(1280, 1024);
        // Centred: x = 267 + (618 − 300) / 2 = 267 + 159 = 426 and y = 119 + (413 − 100) / 2 = 119
        // + 156 = 275, the half of 313 truncated.
        QTest::newRow("centred") << QRect(267, 119, 618, 413) << QSize(300, 100) << screen
                                 << QPoint(426, 275);
        // (100 − 301) / 2 is −100 under C++ integer division, not −101, so 500 − 100 = 400 on both
        // axes.
        QTest::newRow("odd difference truncates toward zero")
            << QRect(500, 500, 100, 100) << QSize(301, 301) << screen << QPoint(400, 400);
        // Centring gives x = −400 + 159 = −241, which is raised to the screen's left edge 0; y =
        // 100 + 156 = 256 stays as it is.
        QTest::newRow("left of the screen") << QRect(-400, 100, 618, 413) << QSize(300, 100)
                                            << screen << QPoint(0, 256);
        QTest::newRow("above the screen") << QRect(100, -300, 618, 413) << QSize(300, 100)
                                          << screen << QPoint(259, 0);
        // x = 1000 + 159 = 1159 would end at 1459, past the 1280 screen, so it is pulled back to
        // 1280 − 300 = 980.
        QTest::newRow("right edge") << QRect(1000, 100, 618, 413) << QSize(300, 100) << screen
                                    << QPoint(980, 256);
        // y = 900 + 156 = 1056 would end at 1156, past 1024, so it is pulled back to 1024 − 100 =
        // 924.
        QTest::newRow("bottom edge") << QRect(100, 900, 618, 413) << QSize(300, 100) << screen
                                     << QPoint(259, 924);
        // When the dialog is wider and taller than the screen, the row expects screen minus
        // dialog, 1280 − 1400 = −120 and 1024 − 1100 = −76: the far-edge limit wins over the zero
        // limit.
        QTest::newRow("larger than the screen")
            << QRect(267, 119, 618, 413) << QSize(1400, 1100) << screen << QPoint(-120, -76);
        // From x = −900 − 391 = −1291 the place still ends at −120 and −76, so once the dialog
        // overflows the screen, where the main window sits no longer matters.
        QTest::newRow("larger than the screen, main off to the left")
            << QRect(-900, -900, 618, 413) << QSize(1400, 1100) << screen << QPoint(-120, -76);
    }
    void centerPosition() {
        QFETCH(QRect, main);
        QFETCH(QSize, dialog);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        // Only rectangles and sizes go in, so this check involves no window at all.
        QCOMPARE(CenterPosition(main, dialog, screen), expected);
    }

    void mainWindowStartsWithTitleIconAndPlace() {
        QCOMPARE(frmMain->windowTitle(), QString(AppTitle));
        // The start place and size are the main rectangle of the centred row above.
        QCOMPARE(frmMain->pos(), QPoint(267, 119));
        QCOMPARE(frmMain->size(), QSize(618, 413));
        QVERIFY(!frmMain->windowIcon().isNull());
        // The application icon must offer a 32×32 image, the size the About box's picture is
        // checked for later.
        QVERIFY(AppIcon().availableSizes().contains(QSize(32, 32)));
    }

    void formsShareTheLook_data() {
        QTest::addColumn<QWidget*>("form");
        // The rows are built after initTestCase, so these pointers are the forms it opened.
        QTest::newRow("frmMain") << static_cast<QWidget*>(frmMain);
        QTest::newRow("frmSearch") << static_cast<QWidget*>(frmSearch);
        QTest::newRow("frmIP") << static_cast<QWidget*>(frmIP);
        QTest::newRow("frmPasswd") << static_cast<QWidget*>(frmPasswd);
        QTest::newRow("frmProgress") << static_cast<QWidget*>(frmProgress);
        QTest::newRow("frmAbout") << static_cast<QWidget*>(frmAbout);
    }
    void formsShareTheLook() {
        QFETCH(QWidget*, form);
        QCOMPARE(form->font().family(), QString("MS Sans Serif"));
        QCOMPARE(form->font().pointSize(), 8);
        // Window and Button sharing one colour gives each form the face of a button;
        // autoFillBackground makes the widget paint that colour itself.
        QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
        QVERIFY(form->autoFillBackground());
        QVERIFY(!form->isVisible());
    }

    void messageBoxCarriesTitleIconAndOneButton_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << int(MessageKind::Warning) << int(QMessageBox::Warning);
        QTest::newRow("information") << int(MessageKind::Information) << int(QMessageBox::Information);
        QTest::newRow("error") << int(MessageKind::Error) << int(QMessageBox::Critical);
    }
    void messageBoxCarriesTitleIconAndOneButton() {
        QFETCH(int, kind);
        QFETCH(int, icon);
        bool seen = false;
        // The zero timer fires only once the box's modal loop runs, since the show call below does
        // not return until the box closes; the lambda inspects the active modal widget and clicks
        // OK to end it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed QVERIFY here only returns from the lambda, so it is seen, checked after the
            // call, that fails the test when no box came up.
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->windowTitle(), QString(AppTitle));
            QCOMPARE(box->text(), QString("Some [%s] text"));
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        // The Error row goes through ShowExceptionMessage, and its data maps it to the Critical
        // icon.
        if (kind == int(MessageKind::Error))
            appMessages.ShowExceptionMessage("Some [%s] text");
        else
            appMessages.ShowAppMessage("Some [%s] text", MessageKind(kind));
        QVERIFY(seen);
        // Clicking OK must close the box fully, leaving no modal widget behind.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Each widget carries its component name as its object name, whatever
    // its member is called.
    void componentsAreFoundByTheirNames() {
        // Each entry pairs a form, the object name to search under it, and the member that must be
        // the one found.
        const struct {
            QObject* form;
            const char* name;
            QObject* member;
        } components[] = {
            {frmMain, "ToolBar1", frmMain->toolBar},
            {frmMain, "ToolButton3", frmMain->afterConnectSeparator},
            {frmMain, "ToolButton6", frmMain->beforeChangeIpSeparator},
            {frmMain, "ListView1", frmMain->deviceList},
            {frmMain, "Server1", frmMain->serverMenu},
            {frmMain, "Searchalldevice1", frmMain->searchAllAction},
            {frmMain, "Connecttoadevice1", frmMain->connectAction},
            {frmMain, "Quit1", frmMain->quitAction},
            {frmMain, "Tools1", frmMain->toolsMenu},
            {frmMain, "Loaddevicesetting1", frmMain->uploadSettingAction},
            {frmMain, "Downloaddevicesetting1", frmMain->downloadSettingAction},
            {frmMain, "Resetdevice1", frmMain->resetDeviceAction},
            {frmMain, "Resetport1", frmMain->resetPortAction},
            {frmMain, "Help1", frmMain->helpMenu},
            {frmMain, "About1", frmMain->aboutAction},
            {frmIP, "Edit1", frmIP->addressEdit},
            {frmIP, "Button1", frmIP->okButton},
            {frmIP, "Button2", frmIP->cancelButton},
            {frmPasswd, "Edit1", frmPasswd->passwordEdit},
            {frmPasswd, "Button1", frmPasswd->okButton},
            {frmPasswd, "Button2", frmPasswd->cancelButton},
            {frmProgress, "Panel1", frmProgress->panel},
            {frmProgress, "ProgressBar1", frmProgress->progressBar},
            {frmProgress, "Label1", frmProgress->percentLabel},
            {frmProgress, "Timer1", frmProgress->upgradeTimer},
            {frmAbout, "Image1", frmAbout->iconPicture},
            {frmAbout, "Label1", frmAbout->titleLabel},
            {frmAbout, "Label2", frmAbout->versionLabel},
            {frmAbout, "Button1", frmAbout->okButton},
        };
        // findChild searches recursively and returns the first match, so equality also fails when
        // another descendant with the same name comes first; the name is the failure message.
        for (const auto& c : components)
            QVERIFY2(c.form->findChild<QObject*>(c.name) == c.member, c.name);
        // The four separators have no member of their own: they are actions found by name and must
        // be separators.
        for (const char* separator : {"N1", "N2", "N3", "N4"}) {
            const auto* line = frmMain->findChild<QAction*>(separator);
            QVERIFY2(line && line->isSeparator(), separator);
        }
    }

    void aboutBoxFollowsTheMainWindowAndResetsItsLines() {
        // The main window is shown so that its frameGeometry includes the window frame the
        // expected place is computed from.
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        QCOMPARE(frmAbout->windowTitle(), QString("About"));
        QCOMPARE(frmAbout->size(), QSize(358, 76));
        // Equal minimum and maximum sizes keep the box from being resized.
        QCOMPARE(frmAbout->minimumSize(), frmAbout->maximumSize());
        QVERIFY(frmAbout->okButton->isDefault());
        QCOMPARE(frmAbout->iconPicture->pixmap().size(), QSize(32, 32));

        // Two main window places show that the box follows the main window rather than keeping one
        // fixed place.
        const QPoint places[] = {QPoint(267, 119), QPoint(40, 300)};
        for (const QPoint& place : places) {
            frmMain->move(place);
            // Gives the window system time to apply the move before frameGeometry is read.
            QTest::qWait(20);
            // Both labels are dirtied before each showing, so the checks below prove the box
            // rewrites its lines every time it is shown.
            frmAbout->titleLabel->setText("stale");
            frmAbout->versionLabel->setText("stale");
            QPoint shownAt;
            QString line1, line2;
            // The lambda runs inside exec once the box is up; Return presses the default OK
            // button, which ends exec with 1.
            const int result = ExecWith(frmAbout, [&] {
                shownAt = frmAbout->frameGeometry().topLeft();
                line1 = frmAbout->titleLabel->text();
                line2 = frmAbout->versionLabel->text();
                QTest::keyClick(frmAbout, Qt::Key_Return);
            });
            QCOMPARE(result, 1);
            QCOMPARE(line1, QString("VALMOR QMB520 firmware upgate utility"));
            QCOMPARE(line2, QString("Ver 1.0"));
            QCOMPARE(shownAt, CenterPosition(frmMain->frameGeometry(),
                                             frmAbout->frameGeometry().size(), ScreenSize()));
        }
        // Clicking OK gives 1 and closing the box gives 2, so a caller can tell the two apart.
        QCOMPARE(ExecWith(frmAbout, [this] { frmAbout->okButton->click(); }), 1);
        QCOMPARE(ExecWith(frmAbout, [this] { frmAbout->close(); }), 2);
        frmMain->hide();
    }

    void exceptionInAnEventIsShownAndTheLoopGoesOn() {
        AppMessageRecorder recorder(appMessages);
        Thrower thrower;
        bool later = false;
        // The posted event and the zero timer queue in that order, so the flag is set only after
        // the throwing handler has run.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTimer::singleShot(0, [&] { later = true; });
        // QTRY_VERIFY spins the event loop until the flag is set; getting there shows the loop
        // went on after the exception, which the UtilityApplication in main turns into one Error
        // message.
        QTRY_VERIFY(later);
        QCOMPARE(recorder.messages.size(), size_t(1));
        QCOMPARE(recorder.messages[0].text, QString("handler failed"));
        QCOMPARE(recorder.messages[0].kind, MessageKind::Error);
    }

    void startUpCreatesFormsInOrderAndRunsTheLoop() {
        // The fixture's forms are destroyed first, so RunShell builds its own set from nothing.
        CloseWindow();
        AppMessageRecorder recorder(appMessages);
        QStringList order;
        loopRuns = 0;
        // The callback receives each form's name as RunShell goes through them, giving the order
        // compared below.
        const int code = RunShell(ops, appMessages, FakeLoop, [&](const char* name) { order << name; });
        QCOMPARE(code, 0);
        QCOMPARE(loopRuns, 1);
        QCOMPARE(order, QStringList({"frmMain", "frmSearch", "frmIP", "frmPasswd", "frmProgress", "frmAbout"}));
        QVERIFY(recorder.messages.empty());
        // When RunShell returns, its main window is gone; OpenWindow restores the fixture's forms
        // for the tests that follow.
        QVERIFY(!MainWindowAlive());
        QVERIFY(OpenWindow(false));
    }

    void startUpWhileTheLoopRunsShowsOnlyTheMainWindow() {
        CloseWindow();
        // The loop lambda captures nothing, so what it sees leaves it through these statics.
        static QStringList visibleDuringLoop;
        static QString appName;
        visibleDuringLoop.clear();
        // This call leaves out the per-form callback; inside the loop only the main window may be
        // visible, and the application name must already be the title.
        RunShell(ops, appMessages, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    visibleDuringLoop << w->objectName();
            appName = QCoreApplication::applicationName();
            return 0;
        });
        QCOMPARE(visibleDuringLoop, QStringList({"frmMain"}));
        QCOMPARE(appName, QString(AppTitle));
        QVERIFY(OpenWindow(false));
    }

    void startUpFailureIsShownOnceWithoutALoop_data() {
        QTest::addColumn<QString>("failingForm");
        // One row per form, so a failure at every step of start-up is tried.
        for (const char* name : {"frmMain", "frmSearch", "frmIP", "frmPasswd", "frmProgress", "frmAbout"})
            QTest::newRow(name) << QString(name);
    }
    void startUpFailureIsShownOnceWithoutALoop() {
        QFETCH(QString, failingForm);
        CloseWindow();
        AppMessageRecorder recorder(appMessages);
        loopRuns = 0;
        const int code = RunShell(ops, appMessages, FakeLoop, [&](const char* name) {
            if (failingForm == name)
                throw std::runtime_error("Cannot create " + std::string(name));
        });
        // A failed start-up still returns 0, enters no loop and shows exactly one Error message
        // carrying the exception's text.
        QCOMPARE(code, 0);
        QCOMPARE(loopRuns, 0);
        QCOMPARE(recorder.messages.size(), size_t(1));
        QCOMPARE(recorder.messages[0].text, "Cannot create " + failingForm);
        QCOMPARE(recorder.messages[0].kind, MessageKind::Error);
        // After a failure no main window remains and no top-level widget is left visible.
        QVERIFY(!MainWindowAlive());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(OpenWindow(false));
    }
};

int main(int argc, char** argv) {
    // The program's own application object, whose exception display the
    // tests above rely on.
    AppMessages messages;
    // The application object is built before the test object and outlives it, so every test runs
    // under it and qExec uses this instance.
    UtilityApplication app(argc, argv, messages);
    TestUiShell test(messages);
    return QTest::qExec(&test, argc, argv);
}

#include "TestUiShell.moc"
