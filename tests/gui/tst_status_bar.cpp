// The status bar's texts: the last poll on the program's clock, the orders printed,
// and the printers in use with the colour of the worst of them.
#include "app/window/StatusPane.h"
#include "app/window/StatusTexts.h"
#include "app/window/WindowStatusBar.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"

#include <QLabel>
#include <QTest>

using namespace kova;

// Tests the status bar's pieces without a window: the printer summary built by PrinterStates, its
// lookup by name, and the panes of WindowStatusBar driven by a ManualClock, so the times shown are
// fixed.
class TestStatusBar : public QObject
{
    Q_OBJECT
private slots:
    void printerSummary_data();
    void printerSummary();
    void printerFoundByName();
    void ownPanesOnTheProgramsClock();
};

// Each row gives printer names and conditions side by side, the window's language, and the line,
// tip and colour expected. The colour is the worst condition's, so one fault outweighs any number
// of ready or low printers.
void TestStatusBar::printerSummary_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("conditions");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("colour");
    const int ready = int(PrinterCondition::Ready), low = int(PrinterCondition::PaperLow),
              out = int(PrinterCondition::PaperOut);
    using C = PrinterStates::Colour;
    // Nothing told: an empty line, an empty tip and colour None.
    QTest::newRow("none told") << QStringList() << QList<int>() << int(LangEN) << QString() << QString()
                               << int(C::None);
    // An empty name stands for the system's default printer and is shown under a caption in the
    // chosen language.
    QTest::newRow("default printer ready, English")
        << QStringList{QString()} << QList<int>{ready} << int(LangEN)
        << QStringLiteral("Default printer: ") + PrinterConditionText(LangEN, PrinterCondition::Ready)
        << QString() << int(C::Ready);
    // Entries are joined by three blanks. The tip lists only Kitchen, the one printer with a
    // reason, and carries the printer's own words rather than the translated condition.
    QTest::newRow("three printers, one low, simplified")
        << QStringList{QStringLiteral("Queue"), QStringLiteral("Kitchen"), QStringLiteral("Bar")}
        << QList<int>{ready, low, ready} << int(LangGB)
        << QStringLiteral("Queue: %1   Kitchen: %2   Bar: %1")
               .arg(PrinterConditionText(LangGB, PrinterCondition::Ready),
                    PrinterConditionText(LangGB, PrinterCondition::PaperLow))
        << QStringLiteral("Kitchen: paper near end") << int(C::Low);
    // Low and out together give Fault. The default printer's caption is translated in the tip as
    // well as in the line.
    QTest::newRow("a fault outweighs paper low, traditional default")
        << QStringList{QString(), QStringLiteral("Kitchen")} << QList<int>{low, out} << int(LangBig5)
        << QStringLiteral("默認打印機: %1   Kitchen: %2")
               .arg(PrinterConditionText(LangBig5, PrinterCondition::PaperLow),
                    PrinterConditionText(LangBig5, PrinterCondition::PaperOut))
        << QStringLiteral("默認打印機: paper near end\nKitchen: media-empty") << int(C::Fault);
    // Names are paired with conditions by position, so the unpaired Kitchen is dropped from both
    // the line and the tip.
    QTest::newRow("a name without a condition is left out")
        << QStringList{QStringLiteral("Queue"), QStringLiteral("Kitchen")} << QList<int>{out} << int(LangEN)
        << QStringLiteral("Queue: ") + PrinterConditionText(LangEN, PrinterCondition::PaperOut)
        << QStringLiteral("Queue: media-empty") << int(C::Fault);
}

void TestStatusBar::printerSummary()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, conditions);
    QFETCH(int, lang);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    QFETCH(int, colour);
    // The printers' own words: paper low and out say so, the others say nothing.
    QStringList reasons;
    // Ready and any other condition get an empty reason, which keeps that printer out of the tip,
    // as the rows above expect.
    for (int c : conditions)
        reasons << (c == int(PrinterCondition::PaperLow)   ? QStringLiteral("paper near end")
                    : c == int(PrinterCondition::PaperOut) ? QStringLiteral("media-empty")
                                                           : QString());
    const PrinterStates::Summary s = PrinterStates(names, conditions, reasons).summary(lang);
    QCOMPARE(s.text, text);
    QCOMPARE(s.tip, tip);
    QCOMPARE(int(s.colour), colour);
}

void TestStatusBar::printerFoundByName()
{
    const PrinterStates states({QString(), QStringLiteral("Kitchen")},
                               {int(PrinterCondition::Ready), int(PrinterCondition::CoverOpen)},
                               {QString(), QStringLiteral("cover-open")});
    // The lookup ignores letter case: KITCHEN finds Kitchen and returns its condition together
    // with the printer's reason.
    QCOMPARE(states.find(QStringLiteral("KITCHEN")),
             std::optional(PrinterStatus{PrinterCondition::CoverOpen, QStringLiteral("cover-open")}));
    // An unknown name, or a set with no printers at all, gives no result rather than a default
    // status.
    QCOMPARE(states.find(QStringLiteral("Bar")), std::nullopt);
    QCOMPARE(PrinterStates().find(QStringLiteral("Kitchen")), std::nullopt);
}

void TestStatusBar::ownPanesOnTheProgramsClock()
{
    // A fixed start time, so the stamped texts can be compared exactly.
    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(14, 5, 9)));
    WindowStatusBar bar(clock);
    // Panes are found by object name: 2 holds the last poll, 5 the printed count and 3 the passing
    // messages.
    auto* lastPoll = bar.findChild<StatusPane*>(QStringLiteral("RzStatusPane2"));
    auto* printed = bar.findChild<StatusPane*>(QStringLiteral("RzStatusPane5"));
    auto* message = bar.findChild<StatusPane*>(QStringLiteral("RzStatusPane3"));
    bar.setLanguage(LangEN);
    QCOMPARE(lastPoll->text(), QString()); // no poll yet
    QCOMPARE(printed->text(), QStringLiteral("Printed 0"));

    // Each finished poll stamps the clock's current time with its outcome.
    bar.pollFinished(true);
    QCOMPARE(lastPoll->text(), QStringLiteral("14:05:09 orders updated"));
    // 61 seconds on, 14:05:09 becomes 14:06:10, and the failed poll replaces the earlier text.
    clock.advanceMs(61000);
    bar.pollFinished(false);
    QCOMPARE(lastPoll->text(), QStringLiteral("14:06:10 fetching the orders failed"));
    // The count is set here but checked only after the language switch below, which shows that it
    // is written again in the new language.
    bar.setPrintedCount(12);
    bar.showSettingsSaved();
    QCOMPARE(message->text(), QStringLiteral("Settings saved"));

    // Another language: the texts again in it, the message gone.
    bar.setLanguage(LangGB);
    QCOMPARE(lastPoll->text(), QStringLiteral("14:06:10 获取订单失败"));
    QCOMPARE(printed->text(), QStringLiteral("已打印 12"));
    QCOMPARE(message->text(), QString());
}

QTEST_MAIN(TestStatusBar)
#include "tst_status_bar.moc"
