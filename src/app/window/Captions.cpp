/*
 * Holds tables of control captions, each pairing an object name with a Chinese and an English
 * text, and turns one into a QString for a language code page through LangText. CaptionFor
 * searches the window table first and the layout table second, so a name listed in both yields the
 * window entry. Grid titles are read by position and field labels by the name of an order table
 * column. The remaining functions build combo-box item lists, headings and state texts in the same
 * way, and choose the font families for each language.
 */
#include "app/window/Captions.h"

#include "app/engine/Version.h"
#include "i18n/Lang.h"

#include <array>
#include <cstring>

namespace kova {

namespace {

// CaptionFor searches this table before Layout, so an entry here hides any entry of the same name
// there; "frmCtrlMain" holds only the bare title, which WindowTitle extends.
constexpr CaptionPair Window[] = {
    {"rztbshtTabSheet1", "运行状态", "Status"},
    {"rztbshtMQServer", "订单队列", "Order Queue"},
    {"plTitle", "订单打印监控软件", "KOVA Order Check "},
    {"lbl3", "显示日志", "Show Log"},
    {"chbDebugDetail", "详细Debug", "Debug Detail"},
    {"chbShowHttp", "Http Debug", "Http Debug"},
    {"chbRunMQ", "消息队列", "MQ Debug"},
    {"btnGetOrderData", "获取订单", "Order List"},
    {"btnViewOrder", "查看订单", "Order Detail"},
    {"btnPrintOrder", "打印订单", "Order Print"},
    {"btnAppSummary", "小程序汇总", "App Order Total"},
    {"btnPrintGoodsSummary", "打印商品汇总", "Print Goods Total"},
    {"btnGetGoodsList", "查询商品列表", "Goods List"},
    {"btnUpload", "上传数据", "Upload Data"},
    {"btnSaveConfig", "保存设置", "Save Config"},
    {"btnGetGoodsInfo", "查看商品属性", "Goods Profiles"},
    {"btnCheckUpgrade", "检查版本", "Check Version"},
    {"RzLabel5", "门店ID", "Shop ID"},
    {"RzLabel8", "区域ID", "Area ID"},
    {"RzLabel10", "设备ID", "Device ID"},
    {"RzLabel11", "货币单位", "RM"},
    {"chxPrintAppBill", "打印小程序收据", "Print App Receipt"},
    {"chxPrintGoods", "打印餐饮分单", "Print Goods"},
    {"Label29", "收据打印机", "Using Printer"},
    {"RzLabel6", "订单来源", "Order From"},
    {"RzLabel7", "订单类别", "Order Type"},
    {"RzLabel1", "查询日期", "Filter Date"},
    {"chxResend", "手动刷新", "Manual"},
    {"chxAutoRun", "自动刷新", "Auto Refresh"},
    {"chxPrintPosBill", "打印本机收据", "Print POS Receipt"},
    {"N3", "显示主窗口", "ShowForm"},
    {"N4", "退出", "Close"},
    {"frmCtrlMain", "订单打印监控软件", "KOVA Order Print"},
};

// Reached only when Window lists no control of that name; PreviewCaption reads "lblPreview" from
// here.
constexpr CaptionPair Layout[] = {
    {"lblActiveWindow", "运行时段", "Active Hours"},
    {"lblActiveTo", "至", "to"},
    {"lblRunTimer", "计时", "Timer"},
    {"lblGoodsCode", "分单类别", "Slip Codes"},
    {"lblPrintDev", "本机设备号", "POS Device No."},
    {"lblOrderList", "已打印订单", "Printed Orders"},
    {"lblPreview", "收据预览", "Receipt Preview"},
    {"lblDetail", "订单明细", "Order Detail"},
    {"btnShowAppKey", "显示", "Show"},
    {"btnHideAppKey", "隐藏", "Hide"},
    {"colPrintState", "打印状态", "Print State"},
    {"grpAccount", "云端账户", "Cloud Account"},
    {"grpPrint", "打印设置", "Printing"},
    {"grpSlipPrinters", "分单打印机", "Slip Printers"},
    {"btnAddSlipPrinter", "添加", "Add"},
    {"btnRemoveSlipPrinter", "删除", "Remove"},
    {"colSlipCode", "类别", "Code"},
    {"colSlipPrinter", "打印机", "Printer"},
    {"colSlipFallback", "备用打印机", "Fallback Printer"},
    {"colSlipAfter", "等待秒数", "After (s)"},
    {"colSlipState", "状态", "Status"},
};

// Read by position, not by name: GridTitle(lang, 2) gives the "number" entry, "人数"/"People".
// Reordering entries moves titles between columns. The table has 16 entries, so column 16 or above
// gets an empty title.
constexpr CaptionPair GridTitles[] = {
    {"pay_back_ok_time", "收款时间", "Pay Time"},
    {"table_number", "台号", "Table NO."},
    {"number", "人数", "People"},
    {"dining_type", "就餐类型", "Dinner Type"},
    {"meal_code", "取餐号", "Pick No"},
    {"order_id", "订单ID", "Order ID"},
    {"order_code", "订单号", "Order Code"},
    {"type_cname", "类别名称", "Type Name"},
    {"money_amt", "订单金额", "Order Amout"},
    {"fee_amt", "扣预存款", "Fee Amout"},
    {"from_cname", "来源名称", "From Name"},
    {"back_status", "退单状态", "Back Status"},
    {"coin_amt", "扣币数量", "Coin Amout"},
    {"card_no", "卡号", "Card No"},
    {"member_cname", "会员名称", "Member name"},
    {"member_id", "会员ID", "Member ID"},
};

// Looked up by name through find, so entry order does not matter; a column whose name is absent
// here gets an empty label.
constexpr CaptionPair FieldLabels[] = {
    {"from_id", "来源ID", "From ID"},
    {"dev_id", "设备ID", "Device ID"},
    {"card_no", "卡号", "Card No"},
    {"dev_cname", "设备名称", "Device Name"},
    {"member_mobile", "手机号", "Mobile"},
    {"from_cname", "来源名称", "From Name"},
    {"member_id", "会员ID", "Member ID"},
    {"member_cname", "会员名称", "Member name"},
    {"order_code", "订单号", "Order Code"},
    {"pay_back_ok_time", "收款时间", "Pay Time"},
    {"money_amt", "订单金额", "Order Amout"},
    {"pl_amt", "押金", "Depoit"},
    {"r_money_amt", "订单金额", "Order Amout"},
    {"r_pl_amt", "押金", "Depoit"},
    {"tot_amt", "总金额", "Total Amout"},
    {"tot_money_amt", "总金额", "Aotal Amout"},
    {"type_id", "订单类别", "Order Type"},
    {"type_cname", "类别名称", "Type Name"},
    {"user_cname", "收银员名称", "User Name"},
    {"user_code", "收银员号码", "User Code"},
    {"add_time", "订单时间", "Order Time"},
    {"add_user", "用户ID", "User ID"},
    {"auth_user", "授权用户", "Auth User"},
    {"auth_user_cname", "授权用户名称", "Auth User Name"},
    {"auth_user_code", "授权用户号", "Auth User Code"},
    {"back_status", "退单状态", "Back Status"},
    {"back_status_cname", "状态名称", "Status Name"},
    {"order_id", "订单ID", "Order ID"},
    {"order_id_from", "来源订单ID", "From Order ID"},
    {"order_cat", "订单分类", "Order Category"},
};

// Both literals are converted from UTF-8 before LangText chooses one, so every caller passes UTF-8
// source text.
QString pick(int lang, const char* zh, const char* en)
{
    return LangText(lang, QString::fromUtf8(zh), QString::fromUtf8(en));
}

// The array reference fixes the size at three rows at compile time; rows are emitted in order, so
// a row's index is its position in the combo box.
QStringList three(int lang, const char* const (&pairs)[3][2])
{
    QStringList out;
    for (const auto& p : pairs)
        out << pick(lang, p[0], p[1]);
    return out;
}

// Linear search comparing C strings; returns the first matching entry, or nullptr when none
// matches.
const CaptionPair* find(std::span<const CaptionPair> table, const char* name)
{
    for (const CaptionPair& p : table)
        if (std::strcmp(p.objectName, name) == 0)
            return &p;
    return nullptr;
}

} // namespace

// Both spans refer to the static tables and stay valid for the life of the program.
std::span<const CaptionPair> WindowCaptions()
{
    return Window;
}
std::span<const CaptionPair> LayoutCaptions()
{
    return Layout;
}

QString CaptionText(int langCodePage, const CaptionPair& pair)
{
    return pick(langCodePage, pair.chinese, pair.english);
}

// A name listed in neither table yields an empty QString, which makes an empty designed caption
// for controls built through Controls.h.
QString CaptionFor(int langCodePage, const char* objectName)
{
    const CaptionPair* p = find(Window, objectName);
    if (!p)
        p = find(Layout, objectName);
    return p ? CaptionText(langCodePage, *p) : QString();
}

// For English this gives "KOVA Order Print ----  Version=" followed by AppVersion, which is read
// as Latin-1 text.
QString WindowTitle(int langCodePage)
{
    return CaptionFor(langCodePage, "frmCtrlMain") + QStringLiteral(" ----") + QStringLiteral("  Version=") +
           QLatin1String(AppVersion);
}

// Combo index 0 is all, 1 the mini-program (App), 2 the cash register (POS).
QStringList OrderFromItems(int langCodePage)
{
    static const char* const items[3][2] = {{"(全部)", "(All)"}, {"小程序", "App"}, {"收银机", "POS"}};
    return three(langCodePage, items);
}

// Combo index 0 is all, 1 food, 2 new membership.
QStringList OrderTypeItems(int langCodePage)
{
    static const char* const items[3][2] = {{"(全部)", "(All)"}, {"餐饮", "Food"}, {"入会", "New Member"}};
    return three(langCodePage, items);
}

// The order matters: OrderGridModel::data shows item 0 for "for_here" and item 1 for "take_out".
QStringList DiningTypeItems(int langCodePage)
{
    return {pick(langCodePage, "堂食", "Dine in"), pick(langCodePage, "打包", "Take Away")};
}

// Rejects negative and past-the-end columns, e.g. -1 or 16, with an empty string instead of
// indexing outside GridTitles.
QString GridTitle(int langCodePage, int gridColumn)
{
    if (gridColumn < 0 || gridColumn >= int(std::size(GridTitles)))
        return QString();
    return CaptionText(langCodePage, GridTitles[gridColumn]);
}

// The index is checked against OrderCol::Count before OrderColumns is read; the column's name then
// selects the label.
QString FieldLabel(int langCodePage, int orderColumn)
{
    if (orderColumn < 0 || orderColumn >= OrderCol::Count)
        return QString();
    const CaptionPair* p = find(FieldLabels, OrderColumns[size_t(orderColumn)].name);
    return p ? CaptionText(langCodePage, *p) : QString();
}

QString DetailHeading(int langCodePage)
{
    return pick(langCodePage, "商品ID  商品名称      数量  单价 金额",
                "Goods_ID  Goods_name      Qty  Price Amount");
}

// None, and any value outside the listed cases, yields an empty text.
QString PrintStateText(int langCodePage, OrderPrintState state)
{
    switch (state) {
    case OrderPrintState::None:
        return QString();
    case OrderPrintState::Printed:
        return pick(langCodePage, "已打印", "Printed");
    case OrderPrintState::Pending:
        return pick(langCodePage, "待重试", "Pending");
    case OrderPrintState::Failed:
        return pick(langCodePage, "打印失败", "Failed");
    case OrderPrintState::AtPrinter:
        return pick(langCodePage, "打印中", "At Printer");
    }
    return QString();
}

// For English, id 42 and code "A7" give "Order ID 42  Order Code A7"; with an empty code the line
// is just "Order ID 42".
QString DetailOrderHeading(int langCodePage, qint64 orderId, const QString& orderCode)
{
    QString line = pick(langCodePage, "订单ID", "Order ID") + QLatin1Char(' ') + QString::number(orderId);
    if (!orderCode.isEmpty())
        line +=
            QStringLiteral("  ") + pick(langCodePage, "订单号", "Order Code") + QLatin1Char(' ') + orderCode;
    return line;
}

// The Chinese form has full-width brackets and no leading space, the English form a leading space,
// so callers append it directly to the printer name.
QString NotInstalledMark(int langCodePage)
{
    return pick(langCodePage, "（未安装）", " (not installed)");
}

// With orderId 0 the bare caption is returned; with 42 the English form is "Receipt Preview  Order
// ID 42".
QString PreviewCaption(int langCodePage, qint64 orderId)
{
    const QString caption = CaptionFor(langCodePage, "lblPreview");
    if (orderId == 0)
        return caption;
    return caption + QStringLiteral("  ") + pick(langCodePage, "订单ID", "Order ID") + QLatin1Char(' ') +
           QString::number(orderId);
}

// LangGB reuses DesignedFontFamilies, so switching back to GB restores the designed font. LangEN
// places a CJK family after the sans font so that Chinese order data still renders.
QStringList LanguageFontFamilies(int langCodePage)
{
    switch (langCodePage) {
    case LangGB:
        return DesignedFontFamilies();
    case LangBig5:
        return {QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Serif CJK TC"),
                QStringLiteral("AR PL UMing TW")};
    case LangEN:
        return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
    default:
        return {};
    }
}

// The first family is the preferred one; the later ones serve as fallbacks.
QStringList DesignedFontFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

} // namespace kova
