// Where the windows stand after a start-up on the default bus, on screens of
// the sizes the console is run on: the system pay window's quantity boxes
// and Pay button, and every window's title bar, stay in view.
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/mdi_form1.h"
#include "operations/frm_system_pay.h"
#include "tests/soak/soak_rig.h"
#include "tests/support/temp_dir.h"

namespace tellaro::test {
namespace {

// Reads the bus description from the source tree into one string; if the file cannot be opened the
// result is empty and the `ok()` check in the test then applies.
std::string DefaultBus() {
    std::ifstream file(TELLARO_SOURCE_DIR "/sim/buses/default.bus");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Names a subwindow by the object name of the widget it holds, for trace messages; a frame with no
// inner widget shows as "?".
std::string Name(const QMdiSubWindow* sub) {
    return sub->widget() ? sub->widget()->objectName().toStdString() : "?";
}

// Lists each visible subwindow with its name, position and size, so that a failed check reports
// the whole layout.
std::string Describe(const QList<QMdiSubWindow*>& subs) {
    std::ostringstream out;
    for (const QMdiSubWindow* s : subs) {
        const QRect g = s->geometry();
        out << Name(s) << " " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
            << "; ";
    }
    return out.str();
}

// Runs a complete start-up once for each screen size, with a new served bus, folder, console and
// form in each pass, so nothing carries over from the first size to the second.
TEST(PlacementOnSim, ThePayControlsAndEveryTitleBarStayInViewAfterAStartUp) {
    for (const QSize screen : {QSize(1280, 1024), QSize(1600, 1000)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + " x " + std::to_string(screen.height()));
        ServedBus served(DefaultBus());
        ASSERT_TRUE(served.ok());
        TempDir folder;
        served.NameAsCom1(folder.path() / "serialcomm");
        soak::Console console;
        MDIForm1 form(console.cct, folder.str());
        console.cct.env.packetLog = &form;
        form.resize(screen);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.findChild<QAction*>("StartSystem")->trigger();
        ASSERT_TRUE(console.cct.SystemStarted);

        QMdiArea* area = form.mdiArea();
        const QRect view = area->viewport()->rect();
        // StackingOrder returns the frames from bottom to top, and `coveredAbove` depends on that
        // order: any index above `i` is drawn over it.
        QList<QMdiSubWindow*> shown; // bottom to top
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
            if (sub->isVisible()) shown.append(sub);
        SCOPED_TRACE(Describe(shown));
        ASSERT_GE(shown.size(), 5) << "pay, rates, two device windows and the note payout window";
        // What covers `r` of the window at `at` in the stack.
        const auto coveredAbove = [&](qsizetype at, const QRect& r) {
            // Only frames later in the list can cover the window at `at`; the first whose geometry
            // meets `r` is named, and an empty name means nothing covers it.
            for (qsizetype above = at + 1; above < shown.size(); ++above)
                if (shown[above]->geometry().intersects(r)) return Name(shown[above]);
            return std::string();
        };
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QMdiSubWindow* sub = shown[i];
            SCOPED_TRACE(Name(sub));
            // The title bar height is the inner widget's vertical offset in its frame; for
            // example, a widget at y 30 gives a bar 30 pixels high across the full frame width.
            const int title = sub->widget()->mapTo(sub, QPoint()).y();
            const QRect bar(sub->pos(), QSize(sub->width(), title));
            EXPECT_TRUE(view.contains(bar)) << "its title bar is in the frame";
            EXPECT_EQ(coveredAbove(i, bar), "") << "covers its title bar";
            // Only the system pay window also has its controls checked.
            if (!qobject_cast<frmSystemPay*>(sub->widget())) continue;
            // A box that lies outside its frame belongs to a row the window does not show, so only
            // boxes inside the frame must be visible and uncovered.
            QList<QWidget*> controls{sub->findChild<QPushButton*>("bttnPay")};
            // The boxes of the rows the window shows (it is as high as they).
            for (QLineEdit* box : sub->findChildren<QLineEdit*>())
                if (box->objectName().startsWith("txtPay_") &&
                    sub->geometry().contains(
                        QRect(box->mapTo(area->viewport(), QPoint()), box->size())))
                    controls.append(box);
            EXPECT_GE(controls.size(), 2) << "the Pay button and a hopper's box";
            for (const QWidget* c : controls) {
                SCOPED_TRACE(c->objectName().toStdString());
                // Maps each control into viewport coordinates, the same space as `view` and the
                // subwindow geometries.
                const QRect r(c->mapTo(area->viewport(), QPoint()), c->size());
                EXPECT_TRUE(view.contains(r)) << "in the frame";
                EXPECT_EQ(coveredAbove(i, r), "") << "covers it";
            }
        }
    }
}

} // namespace
} // namespace tellaro::test
