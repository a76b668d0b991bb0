/*
 * Drives the built monitor executable as a child process in the portable layout, where everything
 * sits in one folder of its own. writeSettings copies the executable into that folder if it is not
 * there yet and writes the ini beside it. start then runs that copy offscreen with a private
 * runtime folder, and the path helpers find the run log, day logs and receipt PDFs it writes
 * there. terminate and kill end it with signals, and both gather its merged output into m_output,
 * which output() keeps appending to. cpuTicks and rssKb read /proc for the current process, so
 * writeSettings must come before start.
 */
#include "proof/MonitorRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

namespace kova::proof {

MonitorRig::MonitorRig(QString folder) : m_folder(std::move(folder)) {}

// A rig still running when destroyed is killed, so no monitor outlives its test.
MonitorRig::~MonitorRig()
{
    if (isRunning())
        kill();
}

QString MonitorRig::builtExecutable()
{
    return QStringLiteral(KOVA_BINARY_DIR "/bin/DuridEvoreKova");
}

bool MonitorRig::writeSettings(const std::vector<IniEntry>& entries)
{
    // An existing copy is kept, so the first call decides which executable the folder runs.
    const QString exe = QDir(m_folder).filePath(QStringLiteral("DuridEvoreKova"));
    if (!QFileInfo::exists(exe) && !QFile::copy(builtExecutable(), exe))
        return false;
    QString text;
    QString section;
    // A header is written whenever the section differs from the previous entry, so a section's
    // entries must be adjacent: {A,x},{B,y},{A,z} writes [A] twice.
    for (const IniEntry& e : entries) {
        if (e.section != section) {
            text += QLatin1Char('[') + e.section + QStringLiteral("]\n");
            section = e.section;
        }
        text += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
    }
    QFile f(QDir(m_folder).filePath(QStringLiteral("DavarOzav.ini")));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

bool MonitorRig::start()
{
    // The runtime folder is created owner-only and passed as XDG_RUNTIME_DIR.
    const QString runtime = QDir(m_folder).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // DISPLAY is removed so the offscreen platform is the only one in play.
    env.remove(QStringLiteral("DISPLAY"));
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(m_folder);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Output collected from an earlier process is dropped.
    m_output.clear();
    m_process->start(QDir(m_folder).filePath(QStringLiteral("DuridEvoreKova")), {});
    return m_process->waitForStarted(10000);
}

bool MonitorRig::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 MonitorRig::pid() const
{
    return m_process ? m_process->processId() : 0;
}

void MonitorRig::kill()
{
    if (!isRunning())
        return;
    ::kill(pid_t(m_process->processId()), SIGKILL);
    m_process->waitForFinished(10000);
    // Gathers whatever the process wrote before it died.
    output();
}

bool MonitorRig::terminate(int ms)
{
    if (!isRunning())
        return true;
    ::kill(pid_t(m_process->processId()), SIGTERM);
    // If SIGTERM does not end it within ms, it is killed; the result tells whether it ended on its
    // own.
    const bool ended = m_process->waitForFinished(ms);
    if (!ended)
        kill();
    output();
    return ended;
}

QByteArray MonitorRig::output()
{
    // readAll drains the process buffer, so it is appended to m_output; each call returns all
    // output so far.
    if (m_process)
        m_output += m_process->readAll();
    return m_output;
}

namespace {
// Fields after the command name, or an empty list when the stat file cannot be opened.
QList<QByteArray> StatFields(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    // The command name may hold blanks: the fields start after its ")".
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}
} // namespace

// Sum of user and system CPU ticks, or -1 when the stat file is missing or too short.
qint64 MonitorRig::cpuTicks() const
{
    const QList<QByteArray> f = StatFields(pid());
    // After the name: state(0) ... utime(11) stime(12).
    return f.size() > 12 ? f.at(11).toLongLong() + f.at(12).toLongLong() : -1;
}

qint64 MonitorRig::rssKb() const
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   1234 kB" gives 1234, the resident size in kB.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QString MonitorRig::dayFilePath(const QDate& day) const
{
    // Day log path inside the rig folder, named by the date in yyyyMMdd form.
    return QDir(m_folder).filePath(QStringLiteral("log/") + day.toString(QStringLiteral("yyyyMMdd")) +
                                   QStringLiteral(".log"));
}

QStringList MonitorRig::receiptFiles(const QDate& day) const
{
    const QDir dir(
        QDir(m_folder).filePath(QStringLiteral("receipts/") + day.toString(QStringLiteral("yyyyMMdd"))));
    QStringList out;
    // Full paths of today's receipt PDFs, sorted by name.
    for (const QString& name : dir.entryList({QStringLiteral("*-receipt*.pdf")}, QDir::Files, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

QString MonitorRig::runLogPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("DavarOzav.log"));
}

// Runs pdftotext and takes the digits after NO and eight more digits: "NO1234567842" gives 42. It
// returns -1 on a timeout or when nothing matches.
qint64 ReceiptOrderId(const QString& pdfPath)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return -1;
    static const QRegularExpression code(QStringLiteral("NO\\d{8}(\\d+)"));
    const QRegularExpressionMatch m = code.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace kova::proof
