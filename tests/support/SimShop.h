#pragma once
// The settings of the simulator's shop 1024 for an engine under test: the
// simulator's account, receipts of both order sources of till 1, in the given
// language, on the given printer; no kitchen slips (a test adds what it needs).

#include "settings/AppSettings.h"
#include "support/CloudSimProcess.h"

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

} // namespace kova::test
