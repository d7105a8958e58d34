/*
 * Builds the about box, which shows the program icon beside the product's title and version with
 * an OK button that closes the dialog as accepted. The title comes from the product name constant
 * and is shown both in the caption and in the label.
 */
#include "frm_about.h"

#include <QGridLayout>

#include "cctalk/constants.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"
#include "version.h"

namespace tellaro {

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent), picIcon(new QLabel(this)), lblTitle(new QLabel(this)),
      lblVersion(new QLabel(this)), cmdOK(new QPushButton("OK", this)) {
    setObjectName("frmAbout");
    const QString title = ToQString(kProductName);
    setWindowTitle("About " + title);
    setWindowIcon(ProgramIcon());
    picIcon->setObjectName("picIcon");
    picIcon->setPixmap(ProgramIcon().pixmap(48, 48));
    lblTitle->setObjectName("lblTitle");
    // Plain text, so the product name is shown as written and never read as markup.
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setText(title);
    QFont big = lblTitle->font();
    // The title is 1.6 times the label's default size: 9 points becomes 14.4.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setTextFormat(Qt::PlainText);
    lblVersion->setText("Version " + ToQString(kProgramVersion));
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // The icon spans rows 0 and 1, so the title and version lines sit together to its right.
    grid->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(cmdOK, 2, 1, Qt::AlignRight);
    grid->setColumnMinimumWidth(1, Twips(3600));
}

} // namespace tellaro
