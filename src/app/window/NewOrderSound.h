#pragma once
// The new-order sound: "NewOrder.wav" from the working folder, started without
// waiting for it (a second start cuts the first off). Silent when the file is
// missing or the machine has no audio output.

#include <QObject>
#include <QString>

class QSoundEffect;

namespace kova {

inline constexpr const char* NewOrderSoundFile = "NewOrder.wav";

class NewOrderSound : public QObject
{
    Q_OBJECT
public:
    // folder: where "NewOrder.wav" is looked up (the working folder in the program).
    explicit NewOrderSound(QString folder, QObject* parent = nullptr);

    QString filePath() const;
    // Whether a play() now would make a sound: the file is there and an audio
    // output exists.
    bool canPlay() const;
    // Number of starts that reached the audio output.
    int started() const { return m_started; }

public slots:
    void play();

private:
    QString m_folder;
    QSoundEffect* m_effect = nullptr;
    int m_started = 0;
};

} // namespace kova
