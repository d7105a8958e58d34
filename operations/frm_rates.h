// The detection rates chart: one bar per hopper that reports a detection
// rate, labelled with the hopper's coin id.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "cctalk/interfaces.h"

class QBarCategoryAxis;
class QBarSet;
class QChartView;
class QGroupBox;
class QValueAxis;

namespace tellaro {

class frmRates : public QWidget, public RatesChartDisplay {
    Q_OBJECT
public:
    explicit frmRates(QWidget* parent = nullptr);

    // One row per rated hopper, in device-table order: its coin id and its rate.
    void SetupChart(const std::vector<std::pair<QString, int>>& rows);
    // Replaces the value of chart row `row` (from 1) with the number in
    // `value`; labels and the row count stay. A row the chart lacks is ignored.
    void SetRate(int row, std::string_view value) override;

    QSize sizeHint() const override { return size(); }

private:
    void FitValueAxis();

    QGroupBox* Frame1_ = nullptr;
    QChartView* msc1_ = nullptr;
    QBarSet* rates_ = nullptr;
    QBarCategoryAxis* rowAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
};

} // namespace tellaro
