/*
 * Checks a server for a signed upgrade information file, asks whether to install what it offers,
 * downloads the chosen files and puts them in place. check() runs runCheck on a worker thread
 * through runInBackground, and its completion handler emits askUpgrade. A yes through
 * answerUpgrade runs runDownload on a second worker, and its handler calls install on the owner's
 * thread to swap the ".uTMP" copies in. The workers only see copied jobs and write their Step into
 * shared pointers, so the members m_busy, m_offered, m_worker and m_cancel are touched on the
 * owner's thread alone. Outcomes reach the log and the user through finish.
 */
#include "update/Upgrader.h"

#include "i18n/Lang.h"
#include "logging/RunLog.h"
#include "settings/UpgradeDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace kova {

// ---- Texts ----------------------------------------------------------------------

QString UpgradeCaption(int lang)
{
    return LangText(lang, QStringLiteral("升级"), QStringLiteral("Upgrade"));
}

// The offered version fills %1 and the running version fills %2, in that order.
QString UpgradeQuestion(int lang, const QString& offered, const QString& running)
{
    return LangText(lang,
                    QStringLiteral("发现新版本 %1（当前版本 %2）。是否现在升级？升级完成后程序将退出。"),
                    QStringLiteral(
                        "A new version %1 is available (this is %2). Upgrade now? The program closes when "
                        "the upgrade is done."))
        .arg(offered, running);
}

QString UpgradeMessage(UpgradeResult result, int lang, const QString& subject)
{
    // The subject is filled in only when the chosen text has a %1, so messages without one ignore
    // it; for example, Declined with subject "x" is returned unchanged.
    auto t = [lang, &subject](const char16_t* zh, const char16_t* en) {
        const QString text = LangText(lang, QString::fromUtf16(zh), QString::fromUtf16(en));
        return text.contains(QLatin1String("%1")) ? text.arg(subject) : text;
    };
    switch (result) {
    case UpgradeResult::Installed:
        return t(u"升级完成，新版本 %1 已就位。", u"The upgrade is done: version %1 is in place.");
    case UpgradeResult::Declined:
        return t(u"已取消升级。", u"The upgrade was cancelled.");
    case UpgradeResult::NoUpdate:
        return t(u"没有可用的更新，当前版本 %1 已是最新。",
                 u"No update available: version %1 is the latest.");
    case UpgradeResult::ConnectionLost:
        return t(u"与升级服务器的连接中断。", u"The connection to the upgrade server was lost.");
    case UpgradeResult::HostUnreachable:
        return t(u"无法连接升级服务器 %1。", u"The upgrade server %1 cannot be reached.");
    case UpgradeResult::FileMissing:
        return t(u"升级服务器上缺少文件 %1。", u"The file %1 is missing on the upgrade server.");
    case UpgradeResult::NoInfoFile:
        return t(u"升级服务器上没有升级信息文件。",
                 u"There is no upgrade information file on the upgrade server.");
    case UpgradeResult::BadAddress:
        return t(u"升级信息文件的地址无效：%1",
                 u"The address of the upgrade information file is not valid: %1");
    case UpgradeResult::BadPublicKey:
        return t(u"设置中的升级公钥无效，无法检查升级。",
                 u"The upgrade public key in the settings is not valid; no upgrade can be checked.");
    case UpgradeResult::NoSignature:
        return t(u"升级信息文件没有签名，已拒绝升级。",
                 u"The upgrade information file is not signed; the upgrade was refused.");
    case UpgradeResult::BadSignature:
        return t(u"升级信息文件的签名无效，已拒绝升级。",
                 u"The signature of the upgrade information file is not valid; the upgrade was refused.");
    case UpgradeResult::BadInfoFile:
        return t(u"升级信息文件内容无效，已拒绝升级。",
                 u"The upgrade information file is not valid; the upgrade was refused.");
    case UpgradeResult::WrongProduct:
        return t(u"升级信息文件不属于本程序，已拒绝升级。",
                 u"The upgrade information file is for another program; the upgrade was refused.");
    case UpgradeResult::FileTooLarge:
        return t(u"文件 %1 比升级信息文件所列的大，已拒绝升级。",
                 u"The file %1 is larger than the upgrade information file says; the upgrade was refused.");
    case UpgradeResult::FileDiffers:
        return t(u"文件 %1 与升级信息文件不符，已拒绝升级。",
                 u"The file %1 does not match the upgrade information file; the upgrade was refused.");
    case UpgradeResult::InsecureRedirect:
        return t(u"升级服务器转向了不安全的地址，已拒绝升级。",
                 u"The upgrade server redirected to an insecure address; the upgrade was refused.");
    case UpgradeResult::TlsFailure:
        return t(u"无法验证升级服务器的证书，已拒绝升级。",
                 u"The upgrade server's certificate could not be verified; the upgrade was refused.");
    case UpgradeResult::ServerError:
        return t(u"升级服务器返回错误 %1。", u"The upgrade server answered with error %1.");
    case UpgradeResult::LocalWriteFailed:
        return t(u"无法写入程序文件夹，没有升级任何文件：%1",
                 u"The program's folder cannot be written; nothing was upgraded: %1");
    case UpgradeResult::SwapFailed:
        return t(u"文件 %1 无法替换，升级未完成。",
                 u"The file %1 could not be replaced; the upgrade is incomplete.");
    case UpgradeResult::Busy:
        return t(u"正在检查升级，请稍候。", u"An upgrade check is already running.");
    case UpgradeResult::Cancelled:
        return t(u"升级已中止。", u"The upgrade was stopped.");
    case UpgradeResult::PackageManaged:
        return t(u"本程序是作为软件包安装的，更新由系统的软件包管理器提供。",
                 u"This program was installed as a package: updates come from the system's package manager.");
    }
    // Reached only for a value outside the enumeration, which then has no text.
    return QString();
}

namespace {

// These results stop an upgrade for a reason the user should hear about. finish logs them and
// shows them even when nobody asked for the check.
bool isRefusal(UpgradeResult r)
{
    switch (r) {
    case UpgradeResult::BadPublicKey:
    case UpgradeResult::NoSignature:
    case UpgradeResult::BadSignature:
    case UpgradeResult::BadInfoFile:
    case UpgradeResult::WrongProduct:
    case UpgradeResult::FileTooLarge:
    case UpgradeResult::FileDiffers:
    case UpgradeResult::InsecureRedirect:
    case UpgradeResult::TlsFailure:
    case UpgradeResult::LocalWriteFailed:
    case UpgradeResult::SwapFailed:
        return true;
    default:
        return false;
    }
}

// One step's outcome on the worker thread; `subject` goes into the message.
struct Step
{
    // Installed is read as "no failure" by failed(), so a default Step{} means the step succeeded
    // and the next one may run.
    UpgradeResult result = UpgradeResult::Installed;
    QString subject;
    QString detail;
    bool failed() const { return result != UpgradeResult::Installed; }
};

enum class Fetching
{
    InfoFile,
    Signature,
    File
};

// Turns a download outcome into a Step. `what` decides what NotFound and TooLarge mean: for
// example, NotFound on the signature gives NoSignature, and on a listed file it gives FileMissing
// with the file's name as subject. Ok keeps the result Installed and passes only the detail on.
Step fromDownload(const DownloadResult& d, Fetching what, const QString& address,
                  const QString& name = QString())
{
    Step s;
    s.detail = d.detail;
    switch (d.status) {
    case DownloadStatus::Ok:
        return s;
    case DownloadStatus::BadAddress:
        s.result = UpgradeResult::BadAddress;
        s.subject = address;
        break;
    case DownloadStatus::HostUnreachable:
        s.result = UpgradeResult::HostUnreachable;
        s.subject = QUrl(address).host();
        break;
    case DownloadStatus::ConnectionLost:
        s.result = UpgradeResult::ConnectionLost;
        break;
    case DownloadStatus::NotFound:
        s.result = what == Fetching::InfoFile    ? UpgradeResult::NoInfoFile
                   : what == Fetching::Signature ? UpgradeResult::NoSignature
                                                 : UpgradeResult::FileMissing;
        s.subject = name;
        break;
    case DownloadStatus::HttpError:
        s.result = UpgradeResult::ServerError;
        // The HTTP status number becomes the subject, giving "error 404" and the like.
        s.subject = QString::number(d.httpStatus);
        break;
    case DownloadStatus::TooLarge:
        s.result = what == Fetching::InfoFile    ? UpgradeResult::BadInfoFile
                   : what == Fetching::Signature ? UpgradeResult::BadSignature
                                                 : UpgradeResult::FileTooLarge;
        s.subject = name;
        break;
    case DownloadStatus::InsecureRedirect:
        s.result = UpgradeResult::InsecureRedirect;
        break;
    case DownloadStatus::TlsFailure:
        s.result = UpgradeResult::TlsFailure;
        break;
    case DownloadStatus::WriteFailed:
        s.result = UpgradeResult::LocalWriteFailed;
        // The detail doubles as subject because the LocalWriteFailed message ends with %1.
        s.subject = d.detail;
        break;
    case DownloadStatus::Cancelled:
        s.result = UpgradeResult::Cancelled;
        break;
    }
    return s;
}

// Callers pass a failing result. With Installed the Step would count as success.
Step failure(UpgradeResult r, const QString& subject, const QString& detail = QString())
{
    return Step{r, subject, detail};
}

// The signature sits beside the information file: the same address + ".sig".
QString signatureAddress(const QString& infoAddress)
{
    QUrl url(infoAddress);
    url.setPath(url.path() + QStringLiteral(".sig"));
    return url.toString(QUrl::FullyEncoded);
}

// A listed file sits in the information file's folder on the server.
QString fileAddress(const QString& infoAddress, const QString& name)
{
    const QUrl relative(QString::fromLatin1(QUrl::toPercentEncoding(name)), QUrl::StrictMode);
    return QUrl(infoAddress).resolved(relative).toString(QUrl::FullyEncoded);
}

// Copied by value into the worker's lambda, so the worker reads nothing of the Upgrader itself.
struct CheckJob
{
    QString address;
    QByteArray publicKey;
    QString runningVersion;
    QString product;
    DownloadOptions download;
};

// The order is fixed: fetch the information file, fetch its signature, verify, and only then parse
// and compare. `offered` is written only when every step passes.
Step runCheck(const CheckJob& job, UpgradeInfo& offered)
{
    QByteArray infoBytes, sigBytes;
    // Each fetch is capped at its size limit. An oversized information file or signature becomes
    // BadInfoFile or BadSignature through fromDownload.
    Step s = fromDownload(DownloadBytes(job.address, MaxInfoFileBytes, infoBytes, job.download),
                          Fetching::InfoFile, job.address);
    if (s.failed())
        return s;
    const QString sigAddress = signatureAddress(job.address);
    s = fromDownload(DownloadBytes(sigAddress, MaxSignatureFileBytes, sigBytes, job.download),
                     Fetching::Signature, sigAddress);
    if (s.failed())
        return s;
    // Strict decoding refuses a signature that is not Base64 or has the wrong length.
    const auto signature = SignatureFromFileBytes(sigBytes);
    if (!signature)
        return failure(UpgradeResult::BadSignature, QString(),
                       QStringLiteral("the signature file is not a signature"));
    if (!VerifySignature(infoBytes, *signature, job.publicKey))
        return failure(UpgradeResult::BadSignature, QString(),
                       QStringLiteral("the signature does not verify"));
    // Only now is anything of the information file read.
    QString why;
    const auto info = ReadUpgradeInfo(infoBytes, &why);
    if (!info)
        return failure(UpgradeResult::BadInfoFile, QString(), why);
    // The product must match exactly, with case counted.
    if (info->product != job.product)
        return failure(UpgradeResult::WrongProduct, QString(),
                       QStringLiteral("product \"") + info->product + QLatin1Char('"'));
    // IsHigherVersion is also false when either text is not a version number. An equal, lower or
    // unreadable offer therefore all end as NoUpdate, with the running version as subject.
    if (!IsHigherVersion(info->version, job.runningVersion))
        return failure(UpgradeResult::NoUpdate, job.runningVersion,
                       QStringLiteral("offered ") + info->version + QStringLiteral(", running ") +
                           job.runningVersion);
    offered = *info;
    return Step{};
}

struct DownloadJob
{
    QString address;
    QList<UpgradeFile> files;
    QString programDir;
    DownloadOptions download;
};

// Downloads every file into a staging folder outside the program's folder and
// checks each; only when all are right are they copied beside the program as
// "<name>.uTMP" (and checked again there). On any failure nothing is left behind.
Step runDownload(const DownloadJob& job, QStringList& tempFiles)
{
    // The staging folder lies in the system's temporary folder. QTemporaryDir removes it with its
    // contents when `staging` goes out of scope on every return path.
    QTemporaryDir staging(QDir::temp().filePath(QStringLiteral("kova-upgrade-XXXXXX")));
    if (!staging.isValid())
        return failure(UpgradeResult::LocalWriteFailed, staging.errorString(), staging.errorString());
    for (const UpgradeFile& f : job.files) {
        const QString address = fileAddress(job.address, f.name);
        // The names have passed ReadUpgradeInfo, which refuses folder parts, so each path stays
        // inside the staging folder.
        QFile out(staging.filePath(f.name));
        if (!out.open(QIODevice::WriteOnly))
            return failure(UpgradeResult::LocalWriteFailed, out.errorString(), out.errorString());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The listed size is the download limit. Each chunk is hashed and written as it arrives,
        // and the callback returns false when the write falls short.
        const DownloadResult d = Download(
            address, f.size,
            [&out, &hash](const char* data, qsizetype n) {
                hash.addData(QByteArrayView(data, n));
                return out.write(data, n) == n;
            },
            job.download);
        // Closing flushes buffered bytes, so the error check and the size read through QFileInfo
        // see the file as it is on disk.
        out.close();
        Step s = fromDownload(d, Fetching::File, address, f.name);
        if (s.failed())
            return s;
        // A download failure is reported first; a local write error is looked at only after the
        // download itself succeeded.
        if (out.error() != QFileDevice::NoError)
            return failure(UpgradeResult::LocalWriteFailed, out.errorString(), out.errorString());
        // Both size and digest must match the listing. For example, a file listed at 100 bytes
        // that arrives as 100 other bytes still fails on the digest.
        if (QFileInfo(out.fileName()).size() != f.size || hash.result() != f.sha256)
            return failure(UpgradeResult::FileDiffers, f.name,
                           QStringLiteral("%1: %2 bytes, SHA-256 %3")
                               .arg(f.name)
                               .arg(QFileInfo(out.fileName()).size())
                               .arg(QString::fromLatin1(hash.result().toHex())));
    }

    const QDir program(job.programDir);
    // Removes every copy made so far and empties the list, so install never receives a partial
    // set.
    auto removeAll = [&tempFiles] {
        for (const QString& t : std::as_const(tempFiles))
            QFile::remove(t);
        tempFiles.clear();
    };
    for (const UpgradeFile& f : job.files) {
        // Each copy sits beside its final place in the program's folder, e.g. "a.dll" is copied as
        // "a.dll.uTMP".
        const QString temp = program.filePath(f.name + QStringLiteral(".uTMP"));
        if (QFileInfo::exists(temp))
            QFile::remove(temp); // left over from an upgrade that was cut short
        if (!QFile::copy(staging.filePath(f.name), temp)) {
            removeAll();
            return failure(UpgradeResult::LocalWriteFailed, temp, QStringLiteral("cannot write ") + temp);
        }
        // Recorded before the digest check so that a damaged copy is removed by removeAll as well.
        tempFiles << temp;
        // Reads the copy back from the program's folder, which catches damage done while copying.
        if (FileSha256(temp) != f.sha256) {
            removeAll();
            return failure(UpgradeResult::LocalWriteFailed, temp,
                           QStringLiteral("the copy differs: ") + temp);
        }
    }
    // Copying itself does not check the flag. This final check catches a stop requested meanwhile,
    // for example by the destructor.
    if (job.download.cancel && job.download.cancel->load()) {
        removeAll(); // nobody is left to put them in place
        return failure(UpgradeResult::Cancelled, QString());
    }
    return Step{};
}

} // namespace

// ---- The component --------------------------------------------------------------

Upgrader::Upgrader(UpgraderConfig config, RunLog& log, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_log(log),
      m_infoAddress(QLatin1String(UpgradePlaceholderAddress)),
      m_cancel(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("AutoUpgraderPro1"));
    // By default the restart starts the executable with no arguments, detached, with the program's
    // folder as working folder. install calls it last.
    m_restarter = [dir = m_config.programDir](const QString& exe) {
        return QProcess::startDetached(exe, {}, dir);
    };
}

Upgrader::~Upgrader()
{
    // Raising the flag first lets a running download stop, so the wait that follows can end.
    m_cancel->store(true);
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void Upgrader::startAutoCheck(int delayMs)
{
    // The timer is made once and reused. Starting it again restarts the countdown, so two calls in
    // a row give one check.
    if (!m_autoTimer) {
        m_autoTimer = new QTimer(this);
        m_autoTimer->setSingleShot(true);
        // An automatic check is not interactive; finish keeps it quiet unless something was
        // refused.
        connect(m_autoTimer, &QTimer::timeout, this, [this] { check(false); });
    }
    m_autoTimer->start(delayMs);
}

// The address, key and language apply to this check and to later automatic ones. check(true) makes
// the outcome shown.
void Upgrader::btnCheckUpgradeClick(const QString& infoAddress, const QString& publicKey, int langCodePage)
{
    m_infoAddress = infoAddress;
    m_publicKey = publicKey;
    m_lang = langCodePage;
    check(true);
}

void Upgrader::runInBackground(std::function<void()> work, std::function<void()> then)
{
    // QThread::create runs `work` on the new thread once start() is called.
    QThread* thread = QThread::create(std::move(work));
    thread->setObjectName(QStringLiteral("upgrade"));
    m_worker = thread;
    // The handler runs on this object's thread. Waiting makes sure the thread has fully stopped,
    // and m_worker is cleared only if no newer worker replaced it. `then` therefore touches
    // members on the owner's thread alone.
    connect(thread, &QThread::finished, this, [this, thread, then = std::move(then)] {
        thread->wait();
        if (m_worker == thread)
            m_worker = nullptr;
        thread->deleteLater();
        then();
    });
    thread->start();
}

bool Upgrader::check(bool interactive)
{
    // While a check or download is under way, a user's request gets the Busy message and an
    // automatic one is dropped silently. Only this path returns false.
    if (m_busy) {
        if (interactive)
            emit showMessage(UpgradeCaption(m_lang), UpgradeMessage(UpgradeResult::Busy, m_lang), false);
        return false;
    }
    m_busy = true;
    m_interactive = interactive;
    m_offered = UpgradeInfo();
    // The flag is lowered again so that a stop from an earlier run does not cancel this one.
    m_cancel->store(false);
    // The address is fixed for the whole run, so a later btnCheckUpgradeClick cannot change where
    // answerUpgrade downloads from.
    m_checkedAddress = m_infoAddress;
    // A package-managed installation finishes at once, without any network access.
    if (m_config.packageManaged) {
        finish(UpgradeResult::PackageManaged, QString(), QString());
        return true;
    }

    const auto key = PublicKeyFromText(m_publicKey);
    // Without a valid key, or without libsodium, no signature could be verified, so nothing is
    // fetched at all.
    if (!key || !SignaturesAvailable()) {
        // With the placeholder the check ends where it would: no server.
        if (m_checkedAddress == QLatin1String(UpgradePlaceholderAddress))
            finish(UpgradeResult::HostUnreachable, QUrl(m_checkedAddress).host(), QString());
        else
            finish(UpgradeResult::BadPublicKey, QString(),
                   QStringLiteral("PublicKey \"") + m_publicKey + QLatin1Char('"'));
        return true;
    }
    CheckJob job{m_checkedAddress, *key, m_config.runningVersion, m_config.product, m_config.download};
    // A plain pointer into the flag; the `cancel` copy captured below keeps it valid for as long
    // as the worker runs.
    job.download.cancel = m_cancel.get();
    // Shared so the worker can write the outcome and the completion handler can read it after the
    // thread has ended.
    auto step = std::make_shared<Step>();
    auto offered = std::make_shared<UpgradeInfo>();
    auto cancel = m_cancel; // keeps the flag alive as long as the work runs
    runInBackground([job, step, offered, cancel] { *step = runCheck(job, *offered); },
                    [this, step, offered] {
                        if (step->failed()) {
                            finish(step->result, step->subject, step->detail);
                            return;
                        }
                        // Keeping the offer marks an open question. answerUpgrade acts only while
                        // m_offered has a version.
                        m_offered = *offered;
                        writeLog(2,
                                 QStringLiteral("AutoUpgraderPro1 offers version ") + m_offered.version +
                                     QStringLiteral(" from ") + m_checkedAddress,
                                 false);
                        emit askUpgrade(UpgradeCaption(m_lang),
                                        UpgradeQuestion(m_lang, m_offered.version, m_config.runningVersion));
                    });
    return true;
}

void Upgrader::answerUpgrade(bool yes)
{
    // This ignores answers when no check is open, when no offer is held, or while a download
    // worker runs, for example a second "yes".
    if (!m_busy || m_offered.version.isEmpty() || m_worker)
        return; // no question is open
    if (!yes) {
        finish(UpgradeResult::Declined, QString(), QString());
        return;
    }
    // The executable always; any other file only when its size differs from ours.
    DownloadJob job{m_checkedAddress, {}, m_config.programDir, m_config.download};
    job.download.cancel = m_cancel.get();
    for (const UpgradeFile& f : std::as_const(m_offered.files)) {
        bool isExe = false;
        // Uses the path that SwapTargetPath gives for the listed name, with isExe set by it. The
        // other files are compared by size only: a listed file of 100 bytes whose local copy is
        // also 100 bytes is skipped. When nothing qualifies, runDownload succeeds at once and
        // install reports Installed.
        const QFileInfo local(SwapTargetPath(f.name, m_config.programDir, m_config.executablePath, &isExe));
        if (isExe || !local.exists() || local.size() != f.size)
            job.files << f;
    }
    auto step = std::make_shared<Step>();
    auto temps = std::make_shared<QStringList>();
    auto cancel = m_cancel;
    runInBackground([job, step, temps, cancel] { *step = runDownload(job, *temps); },
                    [this, step, temps] {
                        if (step->failed()) {
                            finish(step->result, step->subject, step->detail);
                            return;
                        }
                        // Swapping runs here on the owner's thread, after the worker has ended.
                        install(*temps);
                    });
}

void Upgrader::install(const QStringList& tempFiles)
{
    QString failedName, failedWhy;
    // Every copy is handed over even after one fails. The first failure alone is reported as
    // SwapFailed.
    for (const QString& temp : tempFiles) {
        const FileSwapResult r = AutoUpgraderPro1FileDone(temp, m_config.programDir, m_config.executablePath);
        QString line = QStringLiteral("AutoUpgraderPro1FileDone ") + temp + QStringLiteral(" -> ") + r.target;
        if (r.backedUp)
            line += QStringLiteral(" (old executable kept as ") + BackupPathOf(m_config.executablePath) +
                    QLatin1Char(')');
        if (!r.placed)
            line += QStringLiteral(" FAILED: ") + r.error;
        writeLog(2, line, !r.placed);
        if (!r.placed && failedName.isEmpty()) {
            failedName = r.finalName;
            failedWhy = r.error;
        }
    }
    if (!failedName.isEmpty()) {
        finish(UpgradeResult::SwapFailed, failedName, failedWhy);
        return;
    }
    // Copied first because finish clears m_offered, and the end handler may destroy this object.
    const QString version = m_offered.version;
    const QString exe = m_config.executablePath;
    finish(UpgradeResult::Installed, version, QString());
    // Last: the end handler closes the window, which may end the program.
    QPointer<Upgrader> self(this);
    bool restartNow = true;
    // The end handler may set restartNow to false to stop the restart.
    if (m_endHandler)
        m_endHandler(restartNow);
    if (self && restartNow && m_restarter)
        m_restarter(exe);
}

void Upgrader::writeLog(int level, const QString& text, bool counted)
{
    m_log.WriteLog(level, text, counted);
}

void Upgrader::finish(UpgradeResult result, const QString& subject, const QString& detail)
{
    // Clearing busy state and the offer first lets a new check start from a message or finished
    // handler.
    m_busy = false;
    m_offered = UpgradeInfo();
    const QString message = UpgradeMessage(result, m_lang, subject);
    const bool refused = isRefusal(result);
    // Automatic checks log only refusals and installations; everything is logged when the user
    // asked.
    if (m_interactive || refused || result == UpgradeResult::Installed) {
        QString line = QStringLiteral("AutoUpgraderPro1 ") + message;
        if (!detail.isEmpty())
            line += QStringLiteral(" [") + detail + QLatin1Char(']');
        writeLog(2, line, false);
    }
    // A check nobody asked for stays quiet unless it refused something.
    if ((m_interactive || refused) && result != UpgradeResult::Installed &&
        result != UpgradeResult::Declined && result != UpgradeResult::Cancelled)
        emit showMessage(UpgradeCaption(m_lang), message,
                         result != UpgradeResult::NoUpdate && result != UpgradeResult::PackageManaged);
    // Emitted for every outcome, shown or not, with the same text.
    emit finished(result, message);
}

} // namespace kova
