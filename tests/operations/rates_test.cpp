/*
 * Checks the rates window's bar chart: one labelled bar per rated hopper, rate updates addressed
 * by row, and a refresh driven by the pay window's first poll. Shown reads the chart back into a
 * Chart value that compares with == and prints through PrintTo, so a failing expectation lists
 * every label with its value. The last test also binds the shared state's RatesChart display to a
 * window and shows that this binding outlives the window it was bound to.
 */
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <gtest/gtest.h>

#include "cctalk/polling.h"
#include "operations/frm_rates.h"
#include "pay_bench.h"
#include "ui/qt_adapters.h"

namespace tellaro::test {
namespace {

struct Chart {
    std::vector<QString> labels; // as shown
    std::vector<double> values;
    bool operator==(const Chart&) const = default;
};
void PrintTo(const Chart& c, std::ostream* os) {
    // A label with no value beside it prints -1, so a chart whose bar set is shorter than its axis
    // still prints in full.
    for (std::size_t i = 0; i < c.labels.size(); ++i)
        *os << c.labels[i].toStdString() << "=" << (i < c.values.size() ? c.values[i] : -1) << " ";
    *os << "(" << c.values.size() << " values)";
}

// What the chart msc1 shows: one bar set, its values and the row labels.
Chart Shown(const frmRates& window) {
    const auto* view = window.findChild<QChartView*>("msc1");
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    const QList<QAbstractSeries*> series = view->chart()->series();
    EXPECT_EQ(series.size(), 1);
    const auto* bars = qobject_cast<QBarSeries*>(series.value(0));
    EXPECT_NE(bars, nullptr);
    if (!bars) return {};
    EXPECT_EQ(bars->count(), 1) << "one data column";
    Chart c;
    const QBarSet* set = bars->barSets().value(0);
    for (int i = 0; set && i < set->count(); ++i) c.values.push_back(set->at(i));
    const QList<QAbstractAxis*> axes = view->chart()->axes(Qt::Horizontal);
    auto* rows = qobject_cast<QBarCategoryAxis*>(axes.value(0));
    EXPECT_NE(rows, nullptr);
    if (rows)
        for (QString label : rows->categories()) c.labels.push_back(label.remove(QChar(0x200B)));
    return c;
}

// Rows passed to SetRate count from 1: row 2 replaces the second bar, so 30 becomes 45; rows 0, 4
// and -1 fall outside the three bars and change nothing.
TEST(RatesChart, OneLabelledRowPerRatedHopperWhoseValuesAreReplacedByRow) {
    frmRates window;
    EXPECT_EQ(window.windowTitle(), "Coin Payout Detection Rates");
    window.SetupChart({{"GB050A", 12}, {"GB100A", 30}, {"EU200A", 0}});
    EXPECT_EQ(Shown(window), (Chart{{"GB050A", "GB100A", "EU200A"}, {12, 30, 0}}));

    struct Case {
        int row;
        const char* value;
        std::vector<double> after;
    } cases[] = {
        {2, "45", {12, 45, 0}}, {3, "7", {12, 45, 7}},
        {1, "0", {0, 45, 7}},   {0, "99", {0, 45, 7}}, // no such row
        {4, "99", {0, 45, 7}},                         // no such row
        {-1, "99", {0, 45, 7}},                        // no such row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " = " + c.value);
        window.SetRate(c.row, c.value);
        EXPECT_EQ(Shown(window), (Chart{{"GB050A", "GB100A", "EU200A"}, c.after}));
    }

    // A new start-up lays the rows out afresh.
    window.SetupChart({{"GB200A", 5}});
    EXPECT_EQ(Shown(window), (Chart{{"GB200A"}, {5}}));
}

// Three hoppers of GB100A keep three bars in order, and row 4 reaches the last of them rather than
// the first bar with that coin id.
TEST(RatesChart, HoppersOfTheSameCoinKeepARowEach) {
    frmRates window;
    window.SetupChart({{"GB100A", 1}, {"GB100A", 2}, {"GB050A", 3}, {"GB100A", 4}});
    EXPECT_EQ(Shown(window), (Chart{{"GB100A", "GB100A", "GB050A", "GB100A"}, {1, 2, 3, 4}}));
    window.SetRate(4, "40");
    EXPECT_EQ(Shown(window).values, (std::vector<double>{1, 2, 3, 40}));
}

// The layer refreshes the chart after a hopper's payout ended, here at the
// system pay window's first poll of each hopper.
TEST(RatesChart, APollThatSeesAPayoutEndedRefreshesTheRatedHoppersRows) {
    PayBench t;
    frmRates rates;
    t.b.cct.RatesChart = BindWindow<RatesChartDisplay>(&rates);
    DeviceRecord& first = t.Hopper(3, "GB050A", 50);
    t.Hopper(4, "GB100A", 100); // reports no rate
    DeviceRecord& third = t.Hopper(5, "GB200A", 200);
    // Only the first and third hoppers take part, so the chart has two rows while the hopper at
    // address 4 still has a row in the pay window.
    first.ratesSupported = third.ratesSupported = true;
    LayOutRatesChart(t.b.cct);
    rates.SetupChart({{"GB050A", 1}, {"GB200A", 2}});
    // The two reply bytes are read low byte first: 42,0 gives 42, and 0x10,0x01 at address 5 gives
    // 16 + 1 x 256 = 272.
    t.bus[3].On({255, 132}, DataReply({42, 0}));
    t.bus[5].On({255, 132}, DataReply({0x10, 0x01}));

    t.Open();
    EXPECT_EQ(Shown(rates), (Chart{{"GB050A", "GB200A"}, {42, 272}}));

    // Once the window is gone the binding drops what it is given.
    auto binding = t.b.cct.RatesChart;
    {
        frmRates gone;
        binding = BindWindow<RatesChartDisplay>(&gone);
        gone.SetupChart({{"GB050A", 1}});
    }
    // No expectation follows; the check is that this call on a destroyed window's binding returns
    // without a crash.
    binding->SetRate(1, "5");
}

} // namespace
} // namespace tellaro::test
