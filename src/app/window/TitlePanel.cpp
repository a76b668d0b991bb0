/*
 * Builds the title band as a label with a dark palette and an enlarged bold font, with a plate on
 * its right that holds the three language radio buttons and the version check button. The radio
 * buttons share one button group, so checking one unchecks the others. Each click is passed on as
 * languageClicked, and the window reads the choice back through chosenLanguage. showLanguage
 * checks a button from the stored language with that button's signals blocked. setFontFamilies
 * changes the font families of both the band and the plate while keeping their sizes.
 */
#include "app/window/TitlePanel.h"

#include "app/window/Controls.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>

namespace kova {

using namespace controls;

TitlePanel::TitlePanel(QFont plateFont, QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("plTitle"));
    setMinimumHeight(40);
    setIndent(10);
    QFont big = font();
    // The title's font is the inherited one scaled by half again and made bold, e.g. 9 pt becomes
    // 13.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    setFont(big);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(36, 64, 110));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    rbGB = named(new QRadioButton(QStringLiteral("GB")), "rbGB");
    rbBig5 = named(new QRadioButton(QStringLiteral("Big5")), "rbBig5");
    rbEN = named(new QRadioButton(QStringLiteral("EN")), "rbEN");
    btnCheckUpgrade = button("btnCheckUpgrade");
    // The controls on the title sit on a plate in the ordinary colours and font.
    m_plate = named(new QFrame, "plLanguage");
    m_plate->setAutoFillBackground(true);
    // The plate takes the application palette so it does not inherit the band's dark background
    // and white text.
    m_plate->setPalette(QApplication::palette());
    // Bold and size set, not inherited from the title's larger font.
    plateFont.setBold(false);
    plateFont.setPointSizeF(plateFont.pointSizeF());
    m_plate->setFont(plateFont);
    auto* plateRow = new QHBoxLayout(m_plate);
    plateRow->setContentsMargins(8, 2, 4, 2);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* rb : {rbGB, rbBig5, rbEN}) {
        group->addButton(rb);
        plateRow->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, &TitlePanel::languageClicked);
    }
    plateRow->addSpacing(8);
    plateRow->addWidget(btnCheckUpgrade);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    // The stretch pushes the plate to the right end of the band.
    row->addStretch(1);
    row->addWidget(m_plate);
    connect(btnCheckUpgrade, &QPushButton::clicked, this, &TitlePanel::checkUpgradeRequested);
}

int TitlePanel::chosenLanguage() const
{
    // The buttons are checked in the order GB, Big5, EN; with none checked the result is 0.
    return rbGB->isChecked() ? LangGB : rbBig5->isChecked() ? LangBig5 : rbEN->isChecked() ? LangEN : 0;
}

void TitlePanel::showLanguage(int lang)
{
    // Any other value leaves every button as it is.
    QRadioButton* rb = lang == LangGB ? rbGB : lang == LangEN ? rbEN : lang == LangBig5 ? rbBig5 : nullptr;
    if (rb) {
        const QSignalBlocker b(rb);
        rb->setChecked(true);
    }
}

void TitlePanel::setFontFamilies(const QStringList& families)
{
    QFont title = font();
    title.setFamilies(families);
    setFont(title);
    // The plate keeps its own size and weight; only the families change.
    QFont normal = m_plate->font();
    normal.setFamilies(families);
    m_plate->setFont(normal);
}

} // namespace kova
