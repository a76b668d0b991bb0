#pragma once
// The simulator's shop 1024 for the tests that run an engine against it: the
// settings (the simulator's account, receipts of both order sources of till 1, in
// the given language, on the given printer; no kitchen slips: a test adds what it
// needs), and the simulator started on the proof scenario.

#include "settings/AppSettings.h"
#include "support/CloudSimProcess.h"

#include <QDate>

namespace kova::test {

inline AppSettings SimShopSettings(const CloudSimProcess& sim, const QString& printer, int langCodePage = 437)
{
    AppSettings s;
    s.LangCodePage = langCodePage;
    s.open_app_id = sim.appId();
    s.open_app_key = sim.appKey();
    s.open_app_root = sim.apiRoot();
    s.Shop_id = 1024;
    s.PrintBill = 1;
    s.PrintPosBill = 1;
    s.PrintDevID = 1;
    s.PrintGoods = 0;
    s.BillPrintName = printer;
    return s;
}

// Starts the simulator on the proof scenario's shop, its day placed today (the tests
// of tests/proof; KOVA_SOURCE_DIR is every test's source root).
inline bool StartProofShop(CloudSimProcess& sim, const QDate& today = QDate::currentDate())
{
    CloudSimProcess::Options o;
    o.scenario = QStringLiteral(KOVA_SOURCE_DIR "/tests/proof/crash-scenario.json");
    o.today = today;
    return sim.start(o);
}

} // namespace kova::test
