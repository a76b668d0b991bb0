#pragma once
// The automatic-upgrade component (object name "AutoUpgraderPro1"): checks the
// signed information file, asks before upgrading, downloads and verifies every
// file in the background, and only when everything is verified hands the files to
// AutoUpgraderPro1FileDone and ends with the end-of-upgrade handler.
//
// Lives on the window's thread; the check and the downloads run on a thread of
// their own, so the window and the engine keep working. Every handler and signal
// runs on the owner's thread.
//
//   Upgrader up(config, log);
//   connect(&up, &Upgrader::askUpgrade, ...);   // show the question, then up.answerUpgrade(yes)
//   connect(&up, &Upgrader::showMessage, ...);  // the outcome of a check the user asked for
//   up.setEndUpgradeHandler([&](bool& restartNow) { AutoUpgraderPro1EndUpgrade(restartNow, ...); });
//   up.startAutoCheck();                        // 3 s after the window is made
//   up.btnCheckUpgradeClick(address, publicKey, LangCodePage);
//
// Safety: nothing of the information file is used before its Ed25519 signature
// has been verified with the configured public key; the offered version must be
// higher than the running one; each file is limited to its listed size and must
// match its listed SHA-256. Anything that fails is refused with a message and no
// file of the program's folder is touched.

#include "update/Download.h"
#include "update/FileSwap.h"
#include "update/UpgradeInfo.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace kova {

class RunLog;

enum class UpgradeResult
{
    Installed, // all files in place, the end handler called
    Declined,  // the user said No
    NoUpdate,  // the offered version is not higher
    ConnectionLost,
    HostUnreachable,
    FileMissing, // a listed file is not on the server
    NoInfoFile,
    // Refusals
    BadAddress,
    BadPublicKey,
    NoSignature,
    BadSignature,
    BadInfoFile,
    WrongProduct,
    FileTooLarge,
    FileDiffers,
    InsecureRedirect,
    TlsFailure,
    ServerError,
    LocalWriteFailed, // the verified files could not be written beside the program
    SwapFailed,       // a file could not be put in place
    Busy,
    Cancelled,
    PackageManaged, // installed by a package: updates come from the package manager
};

// The user's message for a result in the interface language; `subject` is the
// host, file name, version or error text the message names.
QString UpgradeMessage(UpgradeResult result, int langCodePage, const QString& subject = QString());
QString UpgradeCaption(int langCodePage);
QString UpgradeQuestion(int langCodePage, const QString& offeredVersion, const QString& runningVersion);

// What the program gives the component when the window is made.
struct UpgraderConfig
{
    QString programDir;
    QString executablePath;
    QString runningVersion; // "10.3.1"; versions compare by number
    QString product;        // the "product" the information file must name
    DownloadOptions download;
    // Installed by a package: its files are the package manager's, so a check
    // reaches no server and ends with PackageManaged.
    bool packageManaged = false;
};

class Upgrader : public QObject
{
    Q_OBJECT
public:
    static constexpr int AutoCheckDelayMs = 3000;

    Upgrader(UpgraderConfig config, RunLog& log, QObject* parent = nullptr);
    ~Upgrader() override; // stops a running download and waits for it

    // Until the button gives the real one, a placeholder that names no server.
    QString infoAddress() const { return m_infoAddress; }
    void setInfoAddress(const QString& address) { m_infoAddress = address; }
    void setPublicKey(const QString& base64) { m_publicKey = base64; }

    // Checks once, `delayMs` from now, showing nothing unless a newer version is
    // offered or something is refused.
    void startAutoCheck(int delayMs = AutoCheckDelayMs);

    // The check-version button: the information file's address and the public key
    // from the settings, the dialog language; starts the check and returns at once.
    void btnCheckUpgradeClick(const QString& infoAddress, const QString& publicKey, int langCodePage);

    // Starts a check; false (and Busy) when one is running. `interactive` shows
    // every outcome; otherwise only the question and refusals.
    bool check(bool interactive);
    bool isBusy() const { return m_busy; }

    // The answer to askUpgrade: Yes downloads, verifies and swaps; No ends here.
    void answerUpgrade(bool yes);

    // Called with the restart flag (true) once every file is in place; the handler
    // may clear it. When it stays set, the restarter starts the program again.
    void setEndUpgradeHandler(std::function<void(bool& restartNow)> handler)
    {
        m_endHandler = std::move(handler);
    }
    void setRestarter(std::function<bool(const QString& executablePath)> restarter)
    {
        m_restarter = std::move(restarter);
    }

signals:
    // Ask before upgrading; the receiver answers with answerUpgrade().
    void askUpgrade(const QString& caption, const QString& question);
    // A message for the user: the outcome of a check the user asked for, or any refusal.
    void showMessage(const QString& caption, const QString& text, bool warning);
    // Every check ends with exactly one of these.
    void finished(kova::UpgradeResult result, const QString& message);

private:
    void runInBackground(std::function<void()> work, std::function<void()> then);
    void install(const QStringList& tempFiles);
    void finish(UpgradeResult result, const QString& subject, const QString& detail);
    void writeLog(int level, const QString& text, bool counted);

    UpgraderConfig m_config;
    RunLog& m_log;
    QString m_infoAddress;
    QString m_publicKey;
    int m_lang = 0;
    bool m_busy = false;
    bool m_interactive = false;
    UpgradeInfo m_offered;
    QString m_checkedAddress;
    QThread* m_worker = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QTimer* m_autoTimer = nullptr;
    std::function<void(bool&)> m_endHandler;
    std::function<bool(const QString&)> m_restarter;
};

} // namespace kova
