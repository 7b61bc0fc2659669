// SPDX-License-Identifier: MIT
#include "ui/ManyUpgrade.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/AppMessage.h"
#include "ui/DeviceOperations.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"
#include "ui/TypedText.h"
#include "protocol/mac_text.h"
#include "upgrade/fleet_plan.h"
#include "upgrade/rollout.h"
#include "upgrade/upgrade_result.h"

namespace {

constexpr char kNoBoxChecked[] = "Please select a device to upgrade!";
constexpr char kNoImage[] = "Please select a firmware file!";
constexpr char kWaiting[] = "waiting";
constexpr char kNotStarted[] = "not started";
constexpr char kInterrupted[] = "interrupted: the transfer was reset";
constexpr char kConfirming[] = "confirming...";
constexpr char kConfirmationStopped[] = "interrupted: not confirmed";
// The top of maxFailuresSpin's range; the spin's lowest value, 0, is shown as "never" through its
// special value text.
constexpr int kMostFailures = 65535;  // as upgrade-many's --max-failures

// Gives the progress text and tooltip of a row that the skip field disables; version "1.2" gives
// "up to date: firmware 1.2".
QString UpToDateText(const QString& version) { return "up to date: firmware " + version; }

// A listed box as the fleet plan takes it.
FleetBox FleetBoxOf(const DeviceRowTexts& texts) {
    // The fields are taken from the row's texts in the order IP address, MAC address, server name,
    // firmware version; the password flag comes from ListedBoxOf on the same texts.
    return {texts[colIpAddress].toStdString(), texts[colMacAddress].toStdString(), texts[colServerName].toStdString(),
            texts[colFirmwareVersion].toStdString(), ListedBoxOf(texts).hasPassword};
}

// Paints a progress bar in a cell that holds a percentage, the cell's text
// otherwise.
class ProgressCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only a cell whose kPercentRole data is set gets a bar, and ShowPercent is what sets it;
    // ShowResult clears the role, so the cell's result text is painted again.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant percent = index.data(TfrmManyUpgrade::kPercentRole);
        if (!percent.isValid()) return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionProgressBar bar;
        bar.initFrom(option.widget);
        bar.state |= QStyle::State_Horizontal;
        // The bar is inset by one pixel on every side, so it stays inside the cell's borders.
        bar.rect = option.rect.adjusted(1, 1, -1, -1);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = percent.toInt();
        // The bar's caption is the progress value with a percent sign, so 42 reads "42%".
        bar.text = QString::number(bar.progress) + "%";
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        // A cell painted without a widget in its option falls back to the application's style.
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
    }
};

QLabel* BuddyLabel(const char* caption, QWidget* buddy, QWidget* parent) {
    // The '&' in the caption makes Alt with the letter move the focus to the buddy widget.
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    // Screen readers get the caption without '&' and ':', so "&Image file:" becomes "Image file".
    label->setAccessibleName(QString(caption).remove('&').remove(':'));
    return label;
}

QPushButton* Button(const char* caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Enter never presses a button by itself: in the path field it must
    // not start a run.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

// The dialog is modal here. The result is what exec returns: mrCancel when the dialog is dismissed
// before a run, or mrOk when it is closed after one.
int TfrmManyUpgrade::Run(DeviceOperations& ops, AppMessages& messages, QWidget* parent,
                         const std::vector<DeviceRowTexts>& rows) {
    TfrmManyUpgrade dialog(ops, messages, parent, rows);
    return dialog.exec();
}

TfrmManyUpgrade::TfrmManyUpgrade(DeviceOperations& ops, AppMessages& messages, QWidget* parent,
                                 const std::vector<DeviceRowTexts>& rows)
    : FormDialog(parent, Frame::Titled, "frmManyUpgrade"),
      fileDialog(this),
      messages_(messages),
      run_(ops.FleetRun(
          [this](std::function<void()> call) {
              // Each callback of the run is posted to this dialog's event loop, so the On...
              // handlers run one at a time on the dialog's thread and never in the middle of
              // another handler.
              QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
          },
          {[this](UpgradeResult r) { OnLoaded(r); }, [this](size_t t) { OnStarted(t); },
           [this](size_t t, int p) { OnProgress(t, p); },
           [this](size_t t, const TransferOutcome& o) { OnEnded(t, o); },
           [this](size_t t, const std::optional<qmb::upgrade::ConfirmOutcome>& o) { OnConfirmed(t, o); },
           [this] { OnFinished(); }})) {
    setWindowTitle("Upgrade many devices");
    // There is one Row per listed row, in the list's order. Its item is made by FillList, and its
    // empty status means the row has no result yet.
    for (const DeviceRowTexts& texts : rows)
        rows_.push_back({texts, nullptr, std::nullopt});
    closeHoldOff_.setSingleShot(true);
    // When the hold-off ends, the current stage is applied again, which re-enables the close
    // button that SetStage kept disabled while the timer ran.
    connect(&closeHoldOff_, &QTimer::timeout, this, [this] { SetStage(stage_); });
    CreateControls();
    FillList();
    resize(760, 440);
    // Choosing is the only stage in which the inputs and Start are enabled.
    SetStage(Stage::Choosing);
}

void TfrmManyUpgrade::CreateControls() {
    imagePathEdit = new QLineEdit(this);
    imagePathEdit->setObjectName("imagePathEdit");
    imagePathEdit->setAccessibleName("Image file");
    imagePathLabel = BuddyLabel("&Image file:", imagePathEdit, this);
    browseButton = Button("&Browse...", "browseButton", this);
    browseButton->setAccessibleName("Browse for the image file");
    connect(browseButton, &QPushButton::clicked, this, &TfrmManyUpgrade::Browse);

    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName("passwordEdit");
    passwordEdit->setAccessibleName("Password of the boxes that have one");
    passwordEdit->setMaxLength(32);
    passwordEdit->setEchoMode(QLineEdit::Password);
    // Mask with '*' whatever the style's own mask character is.
    passwordEdit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
    passwordLabel = BuddyLabel("&Password:", passwordEdit, this);

    skipFirmwareEdit = new QLineEdit(this);
    skipFirmwareEdit->setObjectName("skipFirmwareEdit");
    skipFirmwareEdit->setAccessibleName("Skip boxes whose firmware version reads");
    skipFirmwareEdit->setMaxLength(7);  // as long as a box's firmware text can be
    skipFirmwareLabel = BuddyLabel("Skip &firmware:", skipFirmwareEdit, this);
    connect(skipFirmwareEdit, &QLineEdit::textChanged, this, &TfrmManyUpgrade::ApplySkipFirmware);

    expectedVersionEdit = new QLineEdit(this);
    expectedVersionEdit->setObjectName("expectedVersionEdit");
    expectedVersionEdit->setAccessibleName("Version each box must come back with");
    expectedVersionEdit->setMaxLength(7);  // as the skip field
    expectedVersionLabel = BuddyLabel("Expected &version:", expectedVersionEdit, this);

    maxFailuresSpin = new QSpinBox(this);
    maxFailuresSpin->setObjectName("maxFailuresSpin");
    maxFailuresSpin->setAccessibleName("Failures after which no new transfer starts");
    // A value of 0 is displayed as "never". The value is passed as the rollout's maxFailures at
    // Start.
    maxFailuresSpin->setRange(0, kMostFailures);
    maxFailuresSpin->setSpecialValueText("never");
    maxFailuresLabel = BuddyLabel("Stop after N fai&lures:", maxFailuresSpin, this);

    deviceList = new QTreeWidget(this);
    deviceList->setObjectName("deviceList");
    deviceList->setAccessibleName("Devices");
    deviceList->setRootIsDecorated(false);
    deviceList->setUniformRowHeights(true);
    deviceList->setItemsExpandable(false);
    deviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    deviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceList->setSortingEnabled(false);
    // Only the progress column gets the bar painter; the other columns keep the default painting.
    deviceList->setItemDelegateForColumn(kProgressColumn, new ProgressCellDelegate(deviceList));
    // The first five headers follow the main list's column table in the order that FillList copies
    // the texts; the last column is Progress.
    deviceList->setHeaderLabels({kDeviceColumns[colServerName].header, kDeviceColumns[colIpAddress].header,
                                 kDeviceColumns[colMacAddress].header, kDeviceColumns[colFirmwareVersion].header,
                                 kDeviceColumns[colPassword].header, "Progress"});
    QHeaderView* header = deviceList->header();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    const int widths[] = {150, 100, 120, 100, 60};
    // There is one fixed width per column before Progress, which takes the remaining space because
    // it is the last section and stretches.
    for (int c = 0; c < kProgressColumn; ++c)
        header->resizeSection(c, widths[c]);
    header->setStretchLastSection(true);
    // The filter handles Space and Select All on the list, so check boxes change only through
    // Choosable's rule and only while choosing.
    deviceList->installEventFilter(this);
    deviceLabel = BuddyLabel("&Devices:", deviceList, this);

    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName("summaryLabel");
    summaryLabel->setAccessibleName("Summary");

    startButton = Button("&Start", "startButton", this);
    startButton->setAccessibleName("Start");
    connect(startButton, &QPushButton::clicked, this, &TfrmManyUpgrade::StartClick);
    closeButton = Button("Cancel", "closeButton", this);
    // Cancel goes through reject, which acts by stage rather than closing outright: during a run
    // it stops the run.
    connect(closeButton, &QPushButton::clicked, this, &TfrmManyUpgrade::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(imagePathLabel, 0, 0);
    fields->addWidget(imagePathEdit, 0, 1, 1, 3);
    fields->addWidget(browseButton, 0, 4);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(passwordEdit, 1, 1);
    fields->addWidget(skipFirmwareLabel, 1, 2, Qt::AlignRight);
    fields->addWidget(skipFirmwareEdit, 1, 3);
    fields->addWidget(expectedVersionLabel, 2, 0);
    fields->addWidget(expectedVersionEdit, 2, 1);
    fields->addWidget(maxFailuresLabel, 2, 2, Qt::AlignRight);
    fields->addWidget(maxFailuresSpin, 2, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summaryLabel, 1);
    buttons->addWidget(startButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(deviceLabel);
    layout->addWidget(deviceList, 1);
    layout->addLayout(buttons);

    // The tab order follows the layout: the fields first, then the list, then the buttons.
    setTabOrder(imagePathEdit, browseButton);
    setTabOrder(browseButton, passwordEdit);
    setTabOrder(passwordEdit, skipFirmwareEdit);
    setTabOrder(skipFirmwareEdit, expectedVersionEdit);
    setTabOrder(expectedVersionEdit, maxFailuresSpin);
    setTabOrder(maxFailuresSpin, deviceList);
    setTabOrder(deviceList, startButton);
    setTabOrder(startButton, closeButton);
}

void TfrmManyUpgrade::FillList() {
    for (Row& row : rows_) {
        // Items are added in rows_ order with sorting off, so an item's index in the tree is its
        // row's index in rows_. eventFilter relies on this.
        row.item = new QTreeWidgetItem(deviceList);
        const DeviceColumn shown[] = {colServerName, colIpAddress, colMacAddress, colFirmwareVersion, colPassword};
        for (int c = 0; c < kProgressColumn; ++c)
            row.item->setText(c, row.texts[shown[c]]);
        // The flags leave out ItemIsEditable, so no cell text can be changed by the operator.
        row.item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                           Qt::ItemNeverHasChildren);
        row.item->setCheckState(kNameColumn, Qt::Unchecked);
    }
    if (deviceList->topLevelItemCount() > 0)
        deviceList->setCurrentItem(deviceList->topLevelItem(0));
}

void TfrmManyUpgrade::FormShow() {
    // The dialog is centred on its parent, which must therefore exist; the image path field gets
    // the first focus.
    CenterOnMainForm(*parentWidget(), this);
    imagePathEdit->setFocus();
}

// This is the one place where widget states follow the stage. It is called again when the hold-off
// timer ends, so it must be safe to repeat with the same stage.
void TfrmManyUpgrade::SetStage(Stage stage) {
    stage_ = stage;
    const bool choosing = stage == Stage::Choosing;
    for (QWidget* input : std::initializer_list<QWidget*>{imagePathEdit, browseButton, passwordEdit, skipFirmwareEdit,
                                                          expectedVersionEdit, maxFailuresSpin})
        input->setEnabled(choosing);
    startButton->setEnabled(choosing);
    // The check boxes are the run's plan: fixed once it has begun.
    for (Row& row : rows_) {
        Qt::ItemFlags flags = row.item->flags();
        // A check box can be changed only while choosing, and only on a row the skip field has not
        // ruled out.
        flags.setFlag(Qt::ItemIsUserCheckable, choosing && Choosable(row));
        row.item->setFlags(flags);
    }
    // After a stop, the close button stays disabled until the hold-off ends, so repeated clicks on
    // Cancel do not also close the finished dialog.
    closeButton->setEnabled(stage != Stage::Stopping && !closeHoldOff_.isActive());
    closeButton->setText(stage == Stage::Finished ? "&Close" : "Cancel");
    closeButton->setAccessibleName(stage == Stage::Finished ? "Close" : "Cancel");
    if (stage == Stage::Finished && closeButton->isEnabled())
        closeButton->setFocus();
    UpdateSummary();
}

// A row may be checked unless its firmware already reads the version to
// skip.
bool TfrmManyUpgrade::Choosable(const Row& row) const {
    const QString skip = skipFirmwareEdit->text();
    // An empty skip field makes every row choosable. The match is an exact text compare, so skip
    // "1.20" does not rule out a box reading "1.2".
    return skip.isEmpty() || row.texts[colFirmwareVersion] != skip;
}

// A row's check box lives in its name column.
bool TfrmManyUpgrade::Checked(const Row& row) const { return row.item->checkState(kNameColumn) == Qt::Checked; }

void TfrmManyUpgrade::SetChecked(Row& row, bool checked) {
    row.item->setCheckState(kNameColumn, checked ? Qt::Checked : Qt::Unchecked);
}

// This runs on every change of the skip text. Rows it rules out are disabled and unchecked, and
// their progress cell and every tooltip show the up-to-date text; the other rows get an empty text
// and tooltip.
void TfrmManyUpgrade::ApplySkipFirmware() {
    for (Row& row : rows_) {
        const bool choosable = Choosable(row);
        row.item->setDisabled(!choosable);
        Qt::ItemFlags flags = row.item->flags();
        flags.setFlag(Qt::ItemIsUserCheckable, choosable);
        row.item->setFlags(flags);
        const QString reason = choosable ? QString() : UpToDateText(row.texts[colFirmwareVersion]);
        if (!choosable)
            SetChecked(row, false);
        row.item->setText(kProgressColumn, reason);
        for (int c = 0; c < kColumnCount; ++c)
            row.item->setToolTip(c, reason);
    }
}

bool TfrmManyUpgrade::eventFilter(QObject* watched, QEvent* event) {
    if (watched != deviceList || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool toggle = key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
    // Select All is the platform's key sequence (Ctrl+A on most systems). It checks rows and never
    // unchecks them.
    const bool checkAll = key->matches(QKeySequence::SelectAll);
    if (!toggle && !checkAll)
        return false;
    if (stage_ != Stage::Choosing)
        return true;
    if (checkAll) {
        for (Row& row : rows_)
            if (Choosable(row))
                SetChecked(row, true);
        return true;
    }
    const int current = deviceList->indexOfTopLevelItem(deviceList->currentItem());
    // A negative index means no current row, so the key does nothing.
    if (current >= 0 && Choosable(rows_[current]))
        SetChecked(rows_[current], !Checked(rows_[current]));
    return true;
}

void TfrmManyUpgrade::Browse() {
    fileDialog.SetTitle("Open firmware file");
    if (fileDialog.Execute())
        imagePathEdit->setText(fileDialog.FileName());
}

void TfrmManyUpgrade::StartClick() {
    if (stage_ != Stage::Choosing)
        return;
    std::vector<size_t> checked;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (Checked(rows_[i]) && Choosable(rows_[i]))
            checked.push_back(i);
    // The check boxes are tested before the image path, so with neither given only the device
    // warning appears.
    if (checked.empty()) {
        messages_.ShowAppMessage(kNoBoxChecked, MessageKind::Warning);
        return;
    }
    if (imagePathEdit->text().isEmpty()) {
        messages_.ShowAppMessage(kNoImage, MessageKind::Warning);
        return;
    }

    // The one password goes to the boxes that have one; the plan leaves out
    // a box that has one when none was typed, and boxes that share an
    // address with another listed box.
    const std::string password = TypedText(passwordEdit);
    std::vector<FleetBox> listed;
    for (const Row& row : rows_)
        listed.push_back(FleetBoxOf(row.texts));
    std::vector<FleetChoice> chosen;
    for (size_t i : checked)
        chosen.push_back({listed[i], ""});
    FleetRules rules;
    if (!skipFirmwareEdit->text().isEmpty())
        rules.skipFirmware = skipFirmwareEdit->text().toStdString();
    // The plan gets the typed password only for a box flagged as having one. A box with no
    // password, or any box when the field is empty, gets nullopt.
    rules.password = [&password](const FleetBox& box) -> std::optional<std::string> {
        if (!box.hasPassword || password.empty())
            return std::nullopt;
        return password;
    };
    FleetPlan plan = PlanFleet(listed, chosen, rules);
    // Results of an earlier Start are cleared, because a failed load returns to Choosing and the
    // operator may start again.
    rowOfTarget_.clear();
    decided_.clear();
    for (Row& row : rows_) {
        row.status.reset();
        row.confirmed = false;
    }
    // The progress text of every checked row is cleared, so no result from an earlier run stays on
    // a row that takes part in this one.
    for (size_t i : checked)
        rows_[i].item->setText(kProgressColumn, QString());
    // Entries that the plan has already decided keep their row, status and message. They are shown
    // only once the image has loaded, or in OnFinished if it never loads.
    for (size_t e = 0; e < plan.entries.size(); ++e)
        if (plan.entries[e].status != BoxStatus::NotStarted)
            decided_.push_back(
                {checked[e], plan.entries[e].status, QString::fromStdString(plan.entries[e].message)});
    std::vector<std::array<uint8_t, 6>> macs;
    // entryOfTarget maps each transfer target to its plan entry, so rowOfTarget_ maps target to
    // row. For example, target 0 from entry 3 shows on row checked[3]. The MAC text is turned into
    // bytes for the run.
    for (size_t entry : plan.entryOfTarget) {
        rowOfTarget_.push_back(checked[entry]);
        macs.push_back(TextToMac(plan.entries[entry].box.mac));
    }
    qmb::upgrade::StagedRules staged;
    staged.rollout.parallel = TransferEngine::kDefaultParallel;
    staged.rollout.maxFailures = static_cast<size_t>(maxFailuresSpin->value());
    if (!expectedVersionEdit->text().isEmpty())
        staged.expected = TypedText(expectedVersionEdit);
    // Confirmation, and the "confirmed" count in the summary, apply only when an expected version
    // was typed.
    confirming_ = staged.expected.has_value();

    // The stage is set to Loading before the run starts, because OnLoaded acts only while the
    // stage is still Loading.
    SetStage(Stage::Loading);
    // The image loader takes UTF-8 names on every system.
    run_->Start(imagePathEdit->text().toUtf8().toStdString(), std::move(plan.targets), std::move(macs),
               std::move(staged));
}

// Clearing the percent role makes the delegate paint the result text instead of a bar.
void TfrmManyUpgrade::ShowResult(Row& row, BoxStatus status, const QString& text) {
    row.status = status;
    row.item->setData(kProgressColumn, kPercentRole, QVariant());
    row.item->setData(kProgressColumn, Qt::AccessibleTextRole, QVariant());
    row.item->setText(kProgressColumn, text);
    UpdateSummary();
}

void TfrmManyUpgrade::ShowPercent(Row& row, int percent) {
    // The cell text is cleared so that only the bar shows; screen readers read the percentage
    // instead.
    row.item->setText(kProgressColumn, QString());
    row.item->setData(kProgressColumn, kPercentRole, percent);
    row.item->setData(kProgressColumn, Qt::AccessibleTextRole, QString::number(percent) + "%");
}

// Only rows that have a status are counted, and an interrupted row counts as failed. A NotStarted
// row counts as "to go" during a run and as skipped once the run has finished. With three targets,
// one done and two waiting, a run reads "1 done, 0 failed, 0 skipped, 2 to go".
void TfrmManyUpgrade::UpdateSummary() {
    if (stage_ == Stage::Choosing) {
        summaryLabel->clear();
        return;
    }
    int done = 0, failed = 0, skipped = 0, toGo = 0, confirmed = 0;
    for (const Row& row : rows_) {
        if (!row.status)
            continue;
        confirmed += row.confirmed;
        const BoxStatus status = *row.status;
        done += status == BoxStatus::Done;
        failed += status == BoxStatus::Failed || status == BoxStatus::Interrupted;
        skipped += status == BoxStatus::Skipped || status == BoxStatus::UpToDate ||
                   (status == BoxStatus::NotStarted && stage_ == Stage::Finished);
        toGo += status == BoxStatus::NotStarted;
    }
    QString text = QString("%1 done, %2 failed, %3 skipped").arg(done).arg(failed).arg(skipped);
    if (confirming_)
        text += QString(", %1 confirmed").arg(confirmed);
    if (stage_ == Stage::Running)
        text += QString(", %1 to go").arg(toGo);
    if (stage_ == Stage::Stopping)
        text += "; stopping...";
    // While the image loads, the counts are replaced by this text alone.
    if (stage_ == Stage::Loading)
        text = "Loading the image...";
    summaryLabel->setText(text);
}

void TfrmManyUpgrade::OnLoaded(UpgradeResult loadResult) {
    loadResult_ = loadResult;
    // The result is kept for OnFinished. Rows are filled in only when the load succeeded and no
    // stop came during it; after a stop, OnFinished marks them.
    if (loadResult != UpgradeResult::Done || stage_ != Stage::Loading)
        return;
    SetStage(Stage::Running);
    for (const Decided& d : decided_)
        ShowResult(rows_[d.row], d.status, d.message);
    for (size_t i : rowOfTarget_) {
        // Targets start as NotStarted, so they count as "to go" until they end.
        rows_[i].status = BoxStatus::NotStarted;
        rows_[i].item->setText(kProgressColumn, kWaiting);
    }
    UpdateSummary();
}

// The run numbers its targets; rowOfTarget_ turns a target into its row in the list.
void TfrmManyUpgrade::OnStarted(size_t target) { ShowPercent(rows_[rowOfTarget_[target]], 0); }

void TfrmManyUpgrade::OnProgress(size_t target, int percent) { ShowPercent(rows_[rowOfTarget_[target]], percent); }

void TfrmManyUpgrade::OnEnded(size_t target, const TransferOutcome& outcome) {
    Row& row = rows_[rowOfTarget_[target]];
    // A reset transfer counts as a failure in the summary.
    if (outcome.state == TransferOutcome::State::Interrupted)
        return ShowResult(row, BoxStatus::Interrupted, kInterrupted);
    // Still to go until the box has come back.
    if (confirming_ && qmb::upgrade::AwaitsConfirmation(outcome))
        return ShowResult(row, BoxStatus::NotStarted, kConfirming);
    // The single upgrade's words.
    ShowResult(row, outcome.result == UpgradeResult::Done ? BoxStatus::Done : BoxStatus::Failed,
               UpgradeResultText(outcome.result));
}

void TfrmManyUpgrade::OnConfirmed(size_t target, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome) {
    Row& row = rows_[rowOfTarget_[target]];
    // No outcome means the confirmation was stopped before the box answered.
    if (!outcome)
        return ShowResult(row, BoxStatus::Interrupted, kConfirmationStopped);
    // upgrade-many's words.
    const qmb::upgrade::Verdict verdict =
        qmb::upgrade::ConfirmationVerdict(row.texts[colFirmwareVersion].toStdString(), *outcome);
    row.confirmed = outcome->confirmed;
    ShowResult(row, verdict.status, QString::fromStdString(verdict.message));
}

void TfrmManyUpgrade::OnFinished() {
    // A failed load means no target was sent anything, so only the result is shown.
    if (loadResult_ != UpgradeResult::Done) {
        // Nothing was sent: the operator may mend the path and start again.
        SetStage(Stage::Choosing);
        messages_.ShowAppMessage(UpgradeResultText(loadResult_), MessageKind::Warning);
        imagePathEdit->setFocus();
        return;
    }
    // The plan was made at Start; rows the load did not reach (a stop while
    // it ran) are marked here.
    for (const Decided& d : decided_)
        if (!rows_[d.row].status)
            ShowResult(rows_[d.row], d.status, d.message);
    // Targets left waiting or confirming are marked not started, and the Finished summary counts
    // them as skipped.
    for (size_t i : rowOfTarget_)
        if (!rows_[i].status || rows_[i].status == BoxStatus::NotStarted)
            ShowResult(rows_[i], BoxStatus::NotStarted, kNotStarted);
    if (stage_ == Stage::Stopping)
        closeHoldOff_.start(QApplication::doubleClickInterval());
    SetStage(Stage::Finished);
}

// Escape, Cancel and Close all come here. Loading and Running only ask the run to stop: the dialog
// stays open until OnFinished reports the end. Clicks during Stopping or the hold-off are ignored.
void TfrmManyUpgrade::reject() {
    switch (stage_) {
    case Stage::Choosing: done(mrCancel); break;
    case Stage::Loading:
    case Stage::Running:
        run_->Stop();
        SetStage(Stage::Stopping);
        break;
    case Stage::Stopping: break;
    case Stage::Finished:
        if (!closeHoldOff_.isActive())
            done(mrOk);
        break;
    }
}
