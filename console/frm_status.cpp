#include "frm_status.h"

#include <QVBoxLayout>

#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

frmStatus::frmStatus(QWidget* parent) : QWidget(parent), lblStatus(new QLabel(this)) {
    setObjectName("frmStatus");
    lblStatus->setObjectName("lblStatus");
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    lblStatus->setMargin(8);
    lblStatus->setFrameShape(QFrame::Box);
    lblStatus->setAutoFillBackground(true);
    QPalette p = lblStatus->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    lblStatus->setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblStatus);
}

// Room for a port or two and the lines of a full bus.
QSize frmStatus::sizeHint() const { return {Twips(6000), Twips(5400)}; }

} // namespace tellaro
