#pragma once
// MonitorRig: the real monitor executable in a program folder of its own, run
// offscreen as a child process, for the crash harness, the fault tests and the
// idle benchmark.
//
//   MonitorRig rig(dir.path());
//   rig.writeSettings({{"KovaCloud", "open_app_root", sim.apiRoot()}, ...});
//   rig.start();  ...  rig.kill();   // SIGKILL, waited for
//
// The executable is copied into the folder (its folder is the program's folder: the
// settings file, the run log, the day files and the PDF printer's archive live
// there). Its single-instance lock goes to a runtime folder inside the program
// folder, so that it never ends a monitor someone else runs on the machine.

#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <tuple>
#include <vector>

namespace kova::proof {

struct IniEntry
{
    QString section, key, value;
};

class MonitorRig
{
public:
    explicit MonitorRig(QString folder);
    ~MonitorRig();

    static QString builtExecutable(); // the monitor of this build

    QString folder() const { return m_folder; }
    // Copies the executable in (once) and writes DavarOzav.ini.
    bool writeSettings(const std::vector<IniEntry>& entries);

    bool start();
    bool isRunning() const;
    qint64 pid() const;
    void kill(); // SIGKILL, then waits for the end
    // SIGTERM, then waits up to ms; true when it ended by itself.
    bool terminate(int ms = 15000);
    // What the monitor wrote to stdout and stderr since start (its run log lines).
    QByteArray output();

    // utime + stime of the running process, in clock ticks (sysconf(_SC_CLK_TCK)).
    qint64 cpuTicks() const;
    // Resident memory of the running process in kB.
    qint64 rssKb() const;

    // The day file of a date and its lines as they are on disk.
    QString dayFilePath(const QDate& day) const;
    // The receipt PDFs of a day, in print order.
    QStringList receiptFiles(const QDate& day) const;
    QString runLogPath() const;

private:
    QString m_folder;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

// The order ids named on receipt PDFs ("NO" + yyyyMMdd + id, as the order codes of
// the simulator read), through pdftotext; -1 for a file that names none.
qint64 ReceiptOrderId(const QString& pdfPath);

} // namespace kova::proof
