// The console's windows on a served bus, started up and running, with every
// command the link sent recorded as (address, header and data).
#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <utility>
#include <vector>

#include "console/mdi_form1.h"
#include "tests/soak/soak_rig.h"
#include "tests/support/temp_dir.h"

namespace tellaro::test {

struct RunningConsole {
    using Sends = std::vector<std::vector<uint8_t>>;

    explicit RunningConsole(const std::string& busText) : served(busText) {
        if (!served.ok()) return;
        served.NameAsCom1(folder.path() / "serialcomm");
        console.cct.env.packetLog = &form;
        console.link.onExchange = [this](const CctCommand& c) {
            sent.emplace_back(c.destAddress, std::vector<uint8_t>(c.txData, c.txData + c.txLength));
            replies.emplace_back(c.rxData, c.rxData + c.rxLength);
        };
        form.show();
    }
    bool StartAndRun() {
        Press("StartSystem");
        if (!console.cct.SystemStarted) return false;
        Press("Run");
        return console.cct.RunFlag;
    }
    QAction* Action(const char* name) { return form.findChild<QAction*>(name); }
    void Press(const char* name) { Action(name)->trigger(); }
    std::string Text(const char* label) {
        return form.findChild<QLabel*>(label)->text().toStdString();
    }
    std::string ToolTip(const char* label) {
        return form.findChild<QLabel*>(label)->toolTip().toStdString();
    }
    // The commands sent to `address` with this header, from the `from`th sent.
    Sends Sent(uint8_t address, uint8_t header, std::size_t from = 0) const {
        Sends out;
        for (std::size_t i = from; i < sent.size(); ++i)
            if (sent[i].first == address && !sent[i].second.empty() && sent[i].second[0] == header)
                out.push_back(sent[i].second);
        return out;
    }
    void Pay(const char* quantity, int row = 0) {
        form.findChild<QLineEdit*>(QString("txtPay_%1").arg(row))->setText(quantity);
        form.findChild<QPushButton*>("bttnPay")->click();
    }

    ServedBus served;
    TempDir folder;
    soak::Console console;
    MDIForm1 form{console.cct, folder.str()};
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sent;
    std::vector<std::vector<uint8_t>> replies; // one for each sent, empty when none came
};

} // namespace tellaro::test
