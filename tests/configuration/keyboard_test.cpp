// The configuration dialogs from the keyboard: Enter presses none of their
// buttons, and a dialog widened to its caption takes what stands at its
// right edge along.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "configuration/entry_dialogs.h"
#include "configuration/frm_change_orvex_hopper.h"
#include "configuration/frm_host_options.h"
#include "configuration/frm_kavel_options.h"
#include "configuration/frm_orvex_hopper_options.h"
#include "configuration/frm_select_config.h"
#include "configuration/frm_set_bnv_cct_options.h"
#include "configuration/frm_set_device_config_options.h"
#include "configuration/frm_set_device_options.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"
#include "ui/controls.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

// One channel row for the row editor.
struct OneChannelRow : ChannelRows {
    // Seven columns and a single row, enough for the row editor to read one channel from.
    QTreeWidget list;
    KeptKeys keys;
    OneChannelRow() {
        list.setColumnCount(7);
        new QTreeWidgetItem(
            &list, {"EU 1.00", "Virtual Hopper", "3", "None", "Disabled", "8 bit", "Enabled"});
    }
    // Positions count from 1, so position 1 is the only row.
    QTreeWidgetItem* ChannelRow(int position) override { return list.topLevelItem(position - 1); }
    // Every position shares the same KeptKeys object.
    KeptKeys* RowKeys(int) override { return &keys; }
};

// A coin hopper, an Orvex hopper and a Kavel module that answer every
// command; the dialogs below load from them.
struct KeysRig {
    Bench b;
    RecordingRows rows;
    OneChannelRow channel;

    // Three devices at addresses 3, 4 and 40, with ConfigAddress 3; the one at 40 is a CC5
    // validator, like the one the Kavel tests read from.
    KeysRig() {
        const struct {
            const char* kind;
            const char* product;
            const char* iface;
            uint8_t address;
        } devices[] = {{"Payout", "OC200", "CCT", 3},
                       {"ORVEX_HOPPER", "", "CC2", 4},
                       {"Bill Validator", "BV-7", "CC5", 40}};
        for (const auto& spec : devices) {
            DeviceRecord d;
            d.kind = spec.kind;
            d.productCode = spec.product;
            d.interfaceCode = spec.iface;
            d.address = spec.address;
            d.cmd.destAddress = spec.address;
            b.cct.Devices.push_back(d);
        }
        b.cct.DeviceCount = static_cast<uint8_t>(b.cct.Devices.size());
        b.cct.ConfigAddress = 3;
        // The read request 255,130 to address 3 gets a fixed ten-byte table, and every other
        // packet gets 64 zero bytes, so every command receives a data reply.
        b.link.responder = [](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.tx == Bytes{255, 130} && s.destAddress == 3)
                return DataReply({1, 'E', 'U', 100, 0, 0, 0, 0, 5, 0});
            return DataReply(Bytes(64, 0));
        };
    }
};

using MakeDialog = std::function<std::unique_ptr<QDialog>(KeysRig&)>;

// A named factory, so one loop can build each dialog fresh on its own rig.
struct DialogCase {
    const char* name;
    MakeDialog make;
};

// Each factory builds its dialog and hands it back as a QDialog. The Kavel case picks device 2,
// the CC5 validator. The row editor, PIN and DES key cases are set up without a Load and work on
// the rig's rows.
const DialogCase kDialogs[] = {
    {"hopper channel options",
     [](KeysRig& r) {
         auto d = std::make_unique<frmOrvexHopperOptions>(r.b.cct);
         d->SetDevice(0);
         d->Load();
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"Kavel options",
     [](KeysRig& r) {
         auto d = std::make_unique<frmKavelOptions>(r.b.cct);
         d->SetPickedDevice(2);
         d->Load();
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"configuration options",
     [](KeysRig& r) {
         auto d = std::make_unique<frmSetDeviceConfigOptions>(r.b.cct);
         d->InitialiseData(1);
         d->Load();
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"payout options",
     [](KeysRig& r) {
         auto d = std::make_unique<frmSetDeviceOptions>(r.b.cct);
         d->InitialiseData(1, -1);
         d->Load();
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"BNV code",
     [](KeysRig& r) {
         auto d = std::make_unique<frmSetBNVcctOptions>(r.b.cct);
         d->InitialiseData(2);
         d->Load();
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"host options",
     [](KeysRig& r) {
         auto d = std::make_unique<frmHostOptions>(r.b.cct);
         d->Load();
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"row editor",
     [](KeysRig& r) {
         auto d = std::make_unique<frmChangeOrvexHopper>(r.channel);
         d->InitialiseData(1, "Hopper", 0);
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"PIN",
     [](KeysRig& r) {
         auto d = std::make_unique<frmSetPin>(r.b.cct, r.rows);
         d->InitialiseData(1, 5);
         return std::unique_ptr<QDialog>(std::move(d));
     }},
    {"DES key",
     [](KeysRig& r) {
         auto d = std::make_unique<frmDESKey>(r.rows);
         d->InitialiseData(1, 9, "0123456789ABCDEF", "ORVEX_HOPPER");
         return std::unique_ptr<QDialog>(std::move(d));
     }},
};

// Enter and the keypad's Enter, in every control the Tab key reaches but the
// lists (whose Enter acts on a row, as their double-click does).
TEST(ConfigurationKeys, EnterPressesNoButtonOfAnyConfigurationDialog) {
    // Each dialog gets a fresh rig, so no packets or messages carry over from the previous case.
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        KeysRig r;
        std::unique_ptr<QDialog> dialog = c.make(r);
        dialog->show();
        // Counts the packets sent while loading; any later growth would mean a keypress reached a
        // device.
        const std::size_t loaded = r.b.link.sent.size();
        std::vector<std::unique_ptr<QSignalSpy>> pressed;
        // No push button may be the default, and each gets a spy on clicked so that a press from
        // any key shows up.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
            pressed.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
        }
        ASSERT_FALSE(pressed.empty());
        int reached = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            // Skips what Tab cannot reach, hidden or disabled controls, item views, and widgets
            // that pass focus to a proxy; the proxy is visited in its own turn.
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() ||
                qobject_cast<QAbstractItemView*>(w) || w->focusProxy())
                continue;
            SCOPED_TRACE(w->objectName().toStdString());
            ++reached;
            w->setFocus();
            // Both the main Return key and the keypad Enter, which carries KeypadModifier.
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
            for (const auto& spy : pressed) EXPECT_EQ(spy->count(), 0);
            EXPECT_TRUE(dialog->isVisible());
        }
        // At least one control must be reached, or the loop would prove nothing.
        EXPECT_GT(reached, 0);
        EXPECT_EQ(r.b.link.sent.size(), loaded) << "nothing is written to a device";
        // Besides sending nothing, a keypress must neither end the program nor post a message.
        EXPECT_EQ(r.b.op.programEnds, 0);
        EXPECT_TRUE(r.b.op.messages.empty());
    }
}

// How far each named control stands from the right edge of what holds it.
std::vector<int> RightGaps(QWidget* dialog, const std::vector<const char*>& names) {
    // Parent width minus the control's right edge, or -1 when no child has that name.
    std::vector<int> gaps;
    for (const char* name : names) {
        const QWidget* w = Child<QWidget>(dialog, name);
        gaps.push_back(w ? w->parentWidget()->width() - (w->x() + w->width()) : -1);
    }
    return gaps;
}

// A reference cast, so a case built with the wrong dialog type throws std::bad_cast instead of
// carrying on.
template <class D>
D& As(QDialog& d) {
    return dynamic_cast<D&>(d);
}

// Widened to its columns as it loads or to its caption as it shows, each
// dialog keeps what stands at its right edge as far from it as it was laid
// out. The Kavel options, whose caption fits, get one that does not.
TEST(ConfigurationKeys, ADialogWidenedToItsCaptionOrColumnsTakesItsRightEdgeAlong) {
    // CaptionFit filters every object's events for the span of this test only and is removed at
    // its end.
    CaptionFit fit;
    qApp->installEventFilter(&fit);
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>(KeysRig&)> make;
        std::function<void(QDialog&)> load;
        std::vector<const char*> atRightEdge;
    } cases[] = {
        {"device picker",
         [](KeysRig& r) { return std::make_unique<frmSelectConfig>(r.b.cct); },
         [](QDialog& d) {
             As<frmSelectConfig>(d).InitialiseData(0, "Config");
             As<frmSelectConfig>(d).Load();
         },
         {"Frame1", "lv1"}},
        {"BNV code",
         [](KeysRig& r) { return std::make_unique<frmSetBNVcctOptions>(r.b.cct); },
         [](QDialog& d) {
             As<frmSetBNVcctOptions>(d).InitialiseData(2);
             As<frmSetBNVcctOptions>(d).Load();
         },
         {"Frame1"}},
        {"BNV key",
         [](KeysRig& r) { return std::make_unique<frmBNVKey>(r.b.cct, r.rows); },
         [](QDialog& d) { As<frmBNVKey>(d).InitialiseData(1, 7, "123456", "ORVEX_HOPPER"); },
         {"Frame1"}},
        {"hopper channel options",
         [](KeysRig& r) {
             auto d = std::make_unique<frmOrvexHopperOptions>(r.b.cct);
             d->SetDevice(0);
             return d;
         },
         [](QDialog& d) { As<frmOrvexHopperOptions>(d).Load(); },
         {"Frame1", "lv1", "bttnSet", "bttnCancel"}},
        {"Kavel options",
         [](KeysRig& r) {
             auto d = std::make_unique<frmKavelOptions>(r.b.cct);
             d->SetPickedDevice(2);
             return d;
         },
         [](QDialog& d) {
             As<frmKavelOptions>(d).Load();
             // The caption is set longer than the laid-out width, so showing must widen this
             // dialog too.
             d.setWindowTitle("Kavel Options, a caption wider than the dialog is laid out for");
         },
         {"Frame1", "lv1", "bttSetChanges", "bttnCancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeysRig r;
        std::unique_ptr<QDialog> dialog = c.make(r);
        // The width and gaps are taken before loading, as the dialog was laid out.
        const int designed = dialog->width();
        const std::vector<int> gaps = RightGaps(dialog.get(), c.atRightEdge);
        // Loading may widen the dialog to its columns, and showing it may widen it to its caption.
        c.load(*dialog);
        dialog->show();
        // Each case must grow, and every listed control must keep the gap it had and stay inside
        // the edge.
        EXPECT_GT(dialog->width(), designed) << "widened";
        EXPECT_EQ(RightGaps(dialog.get(), c.atRightEdge), gaps);
        for (int gap : gaps) EXPECT_GT(gap, 0) << "inside the edge";
    }
    qApp->removeEventFilter(&fit);
}

} // namespace
} // namespace tellaro::test
