// The main window's registry of child windows and the guarded window sink.
#include <QLabel>
#include <QMdiArea>
#include <gtest/gtest.h>

#include "console/child_windows.h"
#include "ui/qt_adapters.h"

namespace tellaro::test {
namespace {

struct CountingChart : QLabel, RatesChartDisplay {
    int calls = 0;
    void SetRate(int, std::string_view) override { ++calls; }
};

TEST(ChildWindows, ANameHoldsOneWindowThatOpensOnceAndClosesWithItsFrame) {
    QMdiArea area;
    area.show();
    ChildWindows children(&area);
    int made = 0;
    auto make = [&made] {
        ++made;
        return new QLabel;
    };
    const auto first = children.Open<QLabel>("one", make);
    const auto again = children.Open<QLabel>("one", make);
    EXPECT_TRUE(first.isNew);
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(first.window, again.window);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(children.Find<QWidget>("one"), first.window);
    EXPECT_EQ(first.window->parentWidget()->parentWidget(), area.viewport());
    EXPECT_FALSE(first.window->isVisible()) << "the opener shows it once placed and loaded";
    EXPECT_TRUE(children.Raise("one"));
    EXPECT_TRUE(first.window->isVisible());

    children.Open<QLabel>("two", make);
    EXPECT_EQ(children.Names(), QStringList({"one", "two"}));
    children.Close("one");
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(children.Find("one"), nullptr);
    EXPECT_FALSE(children.Raise("one"));

    // A window destroyed by other means frees its name.
    delete children.Find("two")->parentWidget();
    EXPECT_TRUE(children.Names().isEmpty());
    EXPECT_TRUE(children.Open<QLabel>("two", make).isNew);
}

TEST(WindowSink, ReachesTheWindowWhileItLivesAndDropsCallsAfterwards) {
    auto* chart = new CountingChart;
    const std::shared_ptr<RatesChartDisplay> sink = BindWindow<RatesChartDisplay>(chart);
    sink->SetRate(1, "5");
    EXPECT_EQ(chart->calls, 1);
    // A display the window does not implement is dropped too.
    const auto paid = BindWindow<SystemPayDisplay>(chart);
    paid->UpdatePaid();
    EXPECT_EQ(chart->calls, 1);
    delete chart;
    sink->SetRate(1, "6"); // reaching a deleted window fails under the sanitizer
}

} // namespace
} // namespace tellaro::test
