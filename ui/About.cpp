// SPDX-License-Identifier: MIT
#include "ui/About.h"

#include <QLabel>
#include <QPushButton>

#include "ui/AppTitle.h"
#include "ui/FormLook.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"

// Every child sits at a fixed pixel position in a fixed 358 by 76 window; the two labels are only
// moved, not sized, so they get their size from their text in FormShow.
TfrmAbout::TfrmAbout(QWidget* parent)
    : FormDialog(parent, Frame::Titled, "frmAbout") {
    setWindowTitle("About");
    setFixedSize(358, 76);

    iconPicture = new QLabel(this);
    iconPicture->setObjectName("Image1");
    iconPicture->setGeometry(16, 16, 32, 32);
    iconPicture->setPixmap(AppIcon().pixmap(32, 32));

    titleLabel = new QLabel(this);
    titleLabel->setObjectName("Label1");
    titleLabel->move(64, 16);

    versionLabel = new QLabel(this);
    versionLabel->setObjectName("Label2");
    versionLabel->move(64, 40);

    okButton = new QPushButton("OK", this);
    okButton->setObjectName("Button1");
    okButton->setGeometry(272, 16, 75, 22);
    okButton->setDefault(true);
    // OK ends the dialog with mrOk, while the close button goes through reject and gives mrCancel,
    // so the caller can tell the two apart.
    connect(okButton, &QPushButton::clicked, this, [this] { done(mrOk); });
}

// The window's close button.
void TfrmAbout::reject() { done(mrCancel); }

// Centering dereferences parentWidget(), so the dialog needs a parent; the texts are set on each
// show and each label is then fitted to its text with adjustSize.
void TfrmAbout::FormShow() {
    CenterOnMainForm(*parentWidget(), this);
    titleLabel->setText(QString::fromLatin1(AppTitle));
    titleLabel->adjustSize();
    versionLabel->setText(QString::fromLatin1(AppVersionText));
    versionLabel->adjustSize();
}
