#pragma once
// The title panel "plTitle": the title text (the engine's) on a dark band, and on its
// right a plate with the language buttons "rbGB", "rbBig5", "rbEN" and the version
// check button.

#include <QLabel>

class QFrame;
class QPushButton;
class QRadioButton;

namespace kova {

class TitlePanel : public QLabel
{
    Q_OBJECT
public:
    // plateFont: the window's font, for the plate's controls.
    explicit TitlePanel(QFont plateFont, QWidget* parent = nullptr);

    // The language whose button is checked (0: none).
    int chosenLanguage() const;
    // Checks the language's button without a click.
    void showLanguage(int langCodePage);
    // The language's fonts for the title and its plate.
    void setFontFamilies(const QStringList& families);

signals:
    // A language button was clicked.
    void languageClicked();
    void checkUpgradeRequested();

private:
    QRadioButton* rbGB = nullptr;
    QRadioButton* rbBig5 = nullptr;
    QRadioButton* rbEN = nullptr;
    QPushButton* btnCheckUpgrade = nullptr;
    QFrame* m_plate = nullptr;
};

} // namespace kova
