// A device table behind the fake link, each device answering at its own
// address, and the system pay window over it.
#pragma once

#include <QLabel>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "operations/frm_system_pay.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {

using Bytes = std::vector<uint8_t>;

struct PayBench {
    Bench b;
    std::map<uint8_t, FakeDevice> bus; // by address
    std::unique_ptr<frmSystemPay> window;

    PayBench() {
        b.cct.Devices.reserve(32); // the tests hold references to the devices they add
        b.cct.CoinAcceptorIndex = kNoCoinAcceptor;
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            const auto it = bus.find(s.destAddress);
            return it == bus.end() ? std::nullopt : it->second.Answer(s);
        };
    }
    PayBench(const PayBench&) = delete;
    PayBench& operator=(const PayBench&) = delete;

    // A device of the table; with `row` also the next row of the row list.
    DeviceRecord& Add(std::string kind, uint8_t address, bool row = true) {
        DeviceRecord& d = b.cct.Devices.emplace_back();
        d.kind = std::move(kind);
        d.interfaceCode = "CC2";
        d.address = address;
        d.cmd.destAddress = address;
        d.cmd.portNumber = 1;
        if (row)
            b.cct.PayRowDevice[static_cast<std::size_t>(b.cct.PayRowCount++)] =
                static_cast<int16_t>(b.cct.Devices.size() - 1);
        return d;
    }

    // A hopper paying coin `id` of `value` hundredths; ready, nothing paid.
    DeviceRecord& Hopper(uint8_t address, std::string id, double value, bool row = true) {
        DeviceRecord& d = Add("Payout", address, row);
        d.channelIds[0] = std::move(id);
        d.channelValues[0] = value;
        bus[address]
            .OnHeader(163, DataReply({0, 0, 0}))
            .OnHeader(37, DataReply({0, 0, 0, 0}))
            .OnHeader(166, DataReply({0, 0, 0, 0}))
            .OnHeader(167, DataReply({}))
            .OnHeader(39, DataReply({}));
        return d;
    }

    DeviceRecord& Acceptor(uint8_t address, bool row = true) {
        DeviceRecord& d = Add("Coin Acceptor", address, row);
        d.eventCounterKnown = true; // read at counter 0 already: a new event is credited
        bus[address].OnHeader(229, DataReply({0}));
        return d;
    }

    frmSystemPay& Open() {
        window = std::make_unique<frmSystemPay>(b.cct);
        window->Load();
        window->show();
        return *window;
    }

    template <class W = QWidget>
    W* Find(const QString& name) const {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    template <class W = QWidget>
    W* Find(const char* name, int index) const {
        return Find<W>(QString::fromLatin1(name) + '_' + QString::number(index));
    }
    std::string Text(const QString& name) const { return Find<QLabel>(name)->text().toStdString(); }
    std::string Text(const char* name, int index) const {
        return Find<QLabel>(name, index)->text().toStdString();
    }

    // (address, header) of every packet sent so far.
    std::vector<std::pair<int, int>> Requests() const {
        std::vector<std::pair<int, int>> out;
        for (const SentPacket& s : b.link.sent) out.emplace_back(s.destAddress, s.tx.at(0));
        return out;
    }
};

} // namespace tellaro::test
