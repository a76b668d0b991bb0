#include "app/window/NewOrderSound.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace kova {

NewOrderSound::NewOrderSound(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder))
{
}

QString NewOrderSound::filePath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(NewOrderSoundFile);
}

bool NewOrderSound::canPlay() const
{
    return QFileInfo(filePath()).isFile() && !QMediaDevices::audioOutputs().isEmpty();
}

void NewOrderSound::play()
{
    // Looked at on every order: the file may be added, and a headset plugged in, while the program runs.
    if (!canPlay())
        return;
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setSource(QUrl::fromLocalFile(QFileInfo(filePath()).absoluteFilePath()));
    }
    m_effect->stop();
    m_effect->play();
    ++m_started;
}

} // namespace kova
