// SPDX-License-Identifier: MIT
// The dialog that upgrades many boxes at once: the main window's boxes with
// a check box each, one image file, one password for every checked box that
// has one, a firmware version whose boxes are left out, the version the
// boxes must come back with (none: no confirmation) and the failures after
// which no new transfer starts. The image is loaded and verified once at
// Start; the transfers then run together on the transfer engine, in the
// rows' order, by upgrade-many's rules (ManyUpgradeRun). Each row shows its
// bar, then its result in the single upgrade's words, or its confirmation's
// in upgrade-many's; a summary line counts them.
#pragma once

#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "ui/DeviceList.h"
#include "ui/FileDialog.h"
#include "ui/FormDialog.h"
#include "ui/ManyUpgradeRun.h"
#include "upgrade/box_status.h"

class AppMessages;
class DeviceOperations;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmManyUpgrade : public FormDialog {
public:
    // Columns of deviceList; the check box stands in the first.
    enum Column { kNameColumn, kIpColumn, kMacColumn, kFirmwareColumn, kPasswordColumn, kProgressColumn, kColumnCount };
    // kProgressColumn's percentage while the row's transfer runs (then the cell
    // shows a bar); no value otherwise.
    static constexpr int kPercentRole = Qt::UserRole;

    // Shows the dialog modally over parent (the main window) for the boxes
    // of rows (its list), its run on ops, its refusals to messages. mrOk
    // once a run has ended, mrCancel when closed without one.
    static int Run(DeviceOperations& ops, AppMessages& messages, QWidget* parent,
                   const std::vector<DeviceRowTexts>& rows);

    TfrmManyUpgrade(DeviceOperations& ops, AppMessages& messages, QWidget* parent,
                    const std::vector<DeviceRowTexts>& rows);

    QLabel* imagePathLabel;
    QLineEdit* imagePathEdit;
    QPushButton* browseButton;
    QLabel* passwordLabel;
    QLineEdit* passwordEdit;
    QLabel* skipFirmwareLabel;
    QLineEdit* skipFirmwareEdit;
    QLabel* expectedVersionLabel;
    QLineEdit* expectedVersionEdit;  // empty: no confirmation
    QLabel* maxFailuresLabel;
    QSpinBox* maxFailuresSpin;  // 0: never stop
    QLabel* deviceLabel;
    QTreeWidget* deviceList;
    QLabel* summaryLabel;
    QPushButton* startButton;
    QPushButton* closeButton;  // "Cancel"; "&Close" once the run has ended
    OpenFileDialog fileDialog;

protected:
    void FormShow() override;
    // Space and Ctrl+A in the device list.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Cancel, Escape and the window's close button: before a run the dialog
    // ends with mrCancel; during one the run stops and the dialog stays to
    // show how far each box got; after one it ends with mrOk, but after a
    // stop only once the results have stood for a double-click interval.
    void reject() override;

private:
    enum class Stage { Choosing, Loading, Running, Stopping, Finished };

    struct Row {
        DeviceRowTexts texts;
        QTreeWidgetItem* item;
        // The row's turn in the run under way, for the summary; none when
        // it is not part of it. NotStarted: waiting, or never started once
        // the run is over.
        std::optional<BoxStatus> status;
        bool confirmed = false;  // came back with the expected version
    };
    // A checked row the run's plan decided before any transfer.
    struct Decided {
        size_t row;
        BoxStatus status;
        QString message;
    };

    void CreateControls();
    void FillList();
    void SetStage(Stage stage);
    bool Choosable(const Row& row) const;
    bool Checked(const Row& row) const;
    void SetChecked(Row& row, bool checked);
    void ApplySkipFirmware();
    void Browse();
    void StartClick();
    void ShowResult(Row& row, BoxStatus status, const QString& text);
    void ShowPercent(Row& row, int percent);
    void UpdateSummary();

    void OnLoaded(UpgradeResult loadResult);
    void OnStarted(size_t target);
    void OnProgress(size_t target, int percent);
    void OnEnded(size_t target, const TransferOutcome& outcome);
    void OnConfirmed(size_t target, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome);
    void OnFinished();

    AppMessages& messages_;
    std::vector<Row> rows_;
    Stage stage_ = Stage::Choosing;
    // The row of each engine target, and the checked rows the plan left
    // out (upgrade/fleet_plan.h), of the run under way.
    std::vector<size_t> rowOfTarget_;
    std::vector<Decided> decided_;
    UpgradeResult loadResult_ = UpgradeResult::Done;  // of the run under way, once loaded
    bool confirming_ = false;  // the run under way expects a version
    // Runs from the end of a run the operator stopped: a second press of the
    // stop gesture (Escape twice) must not close the results unseen.
    QTimer closeHoldOff_;
    std::unique_ptr<ManyUpgradeRun> run_;
};
