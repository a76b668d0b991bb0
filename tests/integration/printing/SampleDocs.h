/*
 * Builds fixed PrintDoc values for the print tests from one list of four goods. Each builder takes
 * a code page and picks every label through LangText between a Chinese and an English text, while
 * goods names, codes and categories stay as OrderGoods gives them in either language. The header,
 * body and footer lists are filled in the same pattern: separator rows around labelled rows, and
 * totals summed in the loop that adds the goods rows, so the totals match those rows. No state is
 * kept between calls, and every call returns a new document.
 */
#pragma once
// Print documents shaped like the composers' output: an order receipt and a day's
// goods summary, in the language of a code page (labels through LangText, goods
// names as the service sends them, in simplified characters).

#include "i18n/GbkText.h"
#include "i18n/Lang.h"
#include "printing/PrintDoc.h"

namespace kova::sample {

// A labelled row at position pos, built with the two-text form of PrintRow::Line; rows needing a
// third text call Line directly.
inline PrintRow Row(int pos, const QString& td1, const QString& td2) { return PrintRow::Line(pos, td1, td2); }

// One goods line of the samples; category is text because it is copied into a row's td4, where the
// CUPS test's slip for category "30" selects by it.
struct Goods
{
    QString name;
    QString code;
    // A double so that 8.5 can be in the set; QString::number then prints "8.5" as the price and
    // "17" as the amount for two.
    double price;
    int qty;
    QString category;
};

// Two goods are in category "30", one in "31" and one in "32". With the default four rows the
// quantities add up to 2+1+3+2 = 8 and the amounts to 30+5+36+17 = 88, which is the "88" the CUPS
// test expects after "实收".
inline QList<Goods> OrderGoods()
{
    return {{QStringLiteral("扬州炒饭"), QStringLiteral("G001"), 15, 2, QStringLiteral("30")},
            {QStringLiteral("冻柠檬茶"), QStringLiteral("G002"), 5, 1, QStringLiteral("31")},
            {QStringLiteral("红烧牛肉面"), QStringLiteral("G003"), 12, 3, QStringLiteral("30")},
            {QStringLiteral("Spring rolls (4 pcs)"), QStringLiteral("G104"), 8.5, 2, QStringLiteral("32")}};
}

// An order receipt with the given goods; goodsRows repeats the goods list until
// that many goods rows are there.
inline PrintDoc OrderReceipt(int cp, int goodsRows = 4)
{
    // Decodes both UTF-8 literals, then lets LangText choose the text for code page cp.
    const auto L = [cp](const char* zh, const char* en) {
        return LangText(cp, QString::fromUtf8(zh), QString::fromUtf8(en));
    };
    // The dotted rule that opens and closes the header and footer and also underlines the column
    // heading.
    const PrintRow sep = PrintRow::Line(1, QStringLiteral("........................."), QString(), QString());
    PrintDoc d;
    d.titlehead = L("      餐饮收据 ", "      INVOICE ");
    d.titleend = L("        谢谢惠顾", "        Thank you!");
    // A fixed value, so the document is the same on every run.
    d.timestamp = 1714968000;
    d.org_id = 1001;
    d.org_code = QStringLiteral("S01");
    d.header = QList<PrintRow>{sep,
                               Row(1, L("台号：", "Table NO.: "), QStringLiteral("A8")),
                               Row(2, L("人数：", "People: "), QStringLiteral("3")),
                               Row(1, L("就餐方式：", "Dining Type: "), L("堂食", "Dine in")),
                               Row(2, L("取餐号：", "Pickup NO.: "), QStringLiteral("17")),
                               Row(1, L("订单号：", "Invoice NO.: "), QStringLiteral("20240506000123")),
                               Row(3, QStringLiteral("- "), QStringLiteral("06-05-24")),
                               Row(1, L("门店：", "Shop: "), QStringLiteral("海港面馆")),
                               Row(3, QStringLiteral("- "), QStringLiteral("12:00:00")),
                               sep};
    QList<PrintRow> body;
    // Only LangEN gets the English column heading; LangGB and every other code page get the
    // Chinese one.
    if (cp == LangEN)
        body << PrintRow::Line(1, QStringLiteral("- - Name"), QStringLiteral("            Price Qty"),
                               QStringLiteral("      Amount   - -"));
    else
        body << PrintRow::Line(1, QStringLiteral("- - 品名"), QStringLiteral("            单价*数量"),
                               QStringLiteral("      金额     - -"));
    body << sep;
    const QList<Goods> goods = OrderGoods();
    double total = 0;
    int qty = 0;
    // goodsRows can be larger than four: i % goods.size() wraps round, so 6 gives goods
    // 0,1,2,3,0,1, and the totals include the repeated rows. With 0 the body holds only the
    // heading and its rule, and the totals are 0.
    for (int i = 0; i < goodsRows; ++i) {
        const Goods& g = goods.at(i % goods.size());
        QString price = QString::number(g.price) + QLatin1Char('*') + QString::number(g.qty);
        // Left-pads "price*qty" two spaces at a time until it has at least 8 characters: "15*2"
        // becomes 8 characters, but "8.5*2" goes from 5 to 7 to 9.
        while (price.size() < 8)
            price = QStringLiteral("  ") + price;
        // Column two is the code padded to 20 by GbkPadRight, followed by the price text; column
        // three is the amount, e.g. "30" for 15*2.
        PrintRow r = PrintRow::Line(1, g.name, GbkPadRight(g.code, 20) + price, QString::number(g.price * g.qty));
        // The category is set on td4 after Line returns, because Line is given no place for it.
        r.td4 = g.category;
        body << r;
        total += g.price * g.qty;
        qty += g.qty;
    }
    d.body = body;
    // "Total Item" shows goodsRows, so repeated goods are counted once for each row they appear
    // in.
    d.footer = QList<PrintRow>{sep,
                               Row(1, L("商品种类：", "Total Item: "), QString::number(goodsRows)),
                               Row(3, L("实收：", "   Paid-in: "), QString::number(total)),
                               Row(1, L("商品数量：", "  Total Qty: "), QString::number(qty)),
                               Row(3, L("支付方式：", "Payment: "), QStringLiteral("微信支付")),
                               sep,
                               Row(1, L("卡号：", "Card NO.: "), QStringLiteral("8800123")),
                               Row(2, L("余额：", "Balance: "), QStringLiteral("RM 20")),
                               Row(1, L("备注：", "Remark: "), QStringLiteral("少辣，不要葱")),
                               sep};
    return d;
}

// The day's goods and payment summary.
inline PrintDoc GoodsSummary(int cp, const QString& moneyUnit)
{
    const auto L = [cp](const char* zh, const char* en) {
        return LangText(cp, QString::fromUtf8(zh), QString::fromUtf8(en));
    };
    const PrintRow sep = PrintRow::Line(1, QStringLiteral("- - - - - - - - - - - - - - - - - - - - -"), QString(),
                                        QString());
    PrintDoc d;
    d.titlehead = L("商品汇总", "Goods Summary of Day");
    d.titleend = L("- - - - === 完成 === - - - -", "- - - - === Finish === - - - -");
    d.header = QList<PrintRow>{sep, Row(1, L("日期：", "Date: "), QStringLiteral("2024-05-06")),
                               Row(1, L("门店：", "Store: "), QStringLiteral("海港面馆")),
                               Row(1, L("打印时间：", "Print time: "), QStringLiteral("2024-05-06")), sep};
    QList<PrintRow> body;
    // The heading language is chosen the same way as in the receipt: English only for LangEN.
    body << (cp == LangEN ? PrintRow::Line(1, QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Price"))
                          : PrintRow::Line(1, QStringLiteral("品名"), QStringLiteral("数量"), QStringLiteral("单价")))
         << sep;
    int qty = 0;
    double amount = 0;
    const QList<Goods> goods = OrderGoods();
    for (const Goods& g : goods) {
        // The day's figures use seven times each goods' order quantity, e.g. 2*7 = 14 for the
        // first goods. Totals come to 8*7 = 56 pieces and 88*7 = 616.
        const int q = g.qty * 7;
        // Column two is the code padded to 10, then "<份>" or "<pcs>", then price*count. Column
        // three is the money unit and the amount, e.g. "  RMB 210" for 15*14.
        body << PrintRow::Line(1, g.name,
                               GbkPadRight(g.code, 10) + QStringLiteral("  <") + L("份", "pcs") +
                                   QStringLiteral(">  ") + QString::number(g.price) + QLatin1Char('*') +
                                   QString::number(q),
                               QStringLiteral("  ") + moneyUnit + QLatin1Char(' ') + QString::number(g.price * q));
        qty += q;
        amount += g.price * q;
    }
    // Here Total Item is goods.size(), the four distinct goods, and not a count of rows.
    body << sep
         << PrintRow::Line(1, L("       商品数:", "      Total Item:") + QString::number(goods.size()), QString(),
                           QString())
         << PrintRow::Line(1, L("       总数量:", "       Total Qty:") + QString::number(qty), QString(), QString())
         << PrintRow::Line(1,
                           L("       总金额:", "    Total Amount:") + moneyUnit + QLatin1Char(' ') +
                               QString::number(amount),
                           QString(), QString());
    d.body = body;
    QList<PrintRow> footer{sep, PrintRow::Line(1, QStringLiteral("-- ") + L("支付方式汇总", "Payment type summary"), QString()),
                           sep};
    // The amount is split into a fixed 100 cash and the rest, so 616 gives 516 and 100, and the
    // two lines add up to the Total line below them.
    footer << PrintRow::Line(1, QStringLiteral("微信支付"), QString(), QString::number(amount - 100))
           << PrintRow::Line(1, QStringLiteral("现金"), QString(), QStringLiteral("100"))
           << PrintRow::Line(1, QStringLiteral("Total"), QString(), QString::number(amount)) << sep
           << Row(1, L("备注：", "Remark: "), L("手动打印", "Print By Manual")) << sep;
    d.footer = footer;
    return d;
}

} // namespace kova::sample
