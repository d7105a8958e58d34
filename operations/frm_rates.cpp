/*
 * Shows one bar per row in a Qt Charts bar chart inside a frame. SetupChart replaces every bar and
 * label, SetRate changes one bar's height in place, and both refit the value axis. The single bar
 * set's value i belongs to category i of the row axis, so rows and labels must be replaced
 * together, which only SetupChart does.
 */
#include "frm_rates.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QValueAxis>
#include <algorithm>

#include "cctalk/conversions.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

namespace {

// A category axis holds each label once, while two hoppers may well pay the
// same coin: a repeated label gets invisible zero-width spaces appended.
QStringList DistinctLabels(const std::vector<std::pair<QString, int>>& rows) {
    QStringList labels;
    for (const auto& r : rows) {
        QString distinct = r.first;
        while (labels.contains(distinct)) distinct += QChar(0x200B);
        labels.append(distinct);
    }
    return labels;
}

} // namespace

frmRates::frmRates(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmRates"));
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    setWindowIcon(owner ? owner->windowIcon() : QApplication::windowIcon());
    setWindowTitle(QStringLiteral("Coin Payout Detection Rates"));

    Frame1_ = new QGroupBox(this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    Frame1_->setGeometry(Twips(120), Twips(60), Twips(7200), Twips(4560));

    // One data column: one bar set, one bar per row.
    auto* chart = new QChart;
    rates_ = new QBarSet(QString());
    auto* series = new QBarSeries(chart);
    series->append(rates_);
    chart->addSeries(series);
    rowAxis_ = new QBarCategoryAxis(chart);
    valueAxis_ = new QValueAxis(chart);
    // Tick labels are printed as integers.
    valueAxis_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(rowAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    series->attachAxis(rowAxis_);
    series->attachAxis(valueAxis_);
    chart->legend()->hide();

    msc1_ = new QChartView(chart, Frame1_);
    msc1_->setObjectName(QStringLiteral("msc1"));
    msc1_->setRenderHint(QPainter::Antialiasing);
    msc1_->setGeometry(Twips(60), Twips(240), Twips(7080), Twips(4260));
    FitValueAxis();
    resize(Twips(7440), Twips(4740));
}

void frmRates::SetupChart(const std::vector<std::pair<QString, int>>& rows) {
    // Bars and labels are both emptied before refilling, so their indices stay paired.
    rates_->remove(0, rates_->count());
    rowAxis_->clear();
    for (const auto& r : rows) rates_->append(r.second);
    rowAxis_->append(DistinctLabels(rows));
    FitValueAxis();
}

void frmRates::SetRate(int row, std::string_view value) {
    // Rows count from 1, so row 0, or a row past the last bar, is ignored.
    if (row < 1 || row > rates_->count()) return;
    rates_->replace(row - 1, LeadingNumber(value));
    FitValueAxis();
}

// From 0 (or the lowest rate, should one be negative) to the highest rate.
void frmRates::FitValueAxis() {
    // Starting high at 1 keeps the range non-empty when every rate is 0 or there are no bars.
    double low = 0, high = 1;
    for (int i = 0; i < rates_->count(); ++i) {
        low = std::min(low, rates_->at(i));
        high = std::max(high, rates_->at(i));
    }
    valueAxis_->setRange(low, high);
    // May widen the range out to rounded tick values.
    valueAxis_->applyNiceNumbers();
}

} // namespace tellaro
