#include "frm_status.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

frmStatus::frmStatus(QWidget* parent)
    : QWidget(parent), lblStatus(new QLabel), scroller(new QScrollArea(this)) {
    setObjectName("frmStatus");
    lblStatus->setObjectName("lblStatus");
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    lblStatus->setMargin(8);
    lblStatus->setAutoFillBackground(true);
    QPalette p = lblStatus->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    lblStatus->setPalette(p);

    scroller->setObjectName("scroller");
    scroller->setFrameShape(QFrame::Box);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(lblStatus);
    // Each new line grows the label; keep the latest one in view.
    QScrollBar* bar = scroller->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
}

// Room for a port or two and the lines of a small bus; a larger one scrolls.
QSize frmStatus::sizeHint() const { return {Twips(6000), Twips(5400)}; }

} // namespace tellaro
