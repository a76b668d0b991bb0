#pragma once
// One running monitor per set of files: a second start ends the first and goes on.
//
// The instance lock is a file named after the executable in the folder of the files
// it guards (the day files, the journal, the run log: the program's folder when
// portable, the state folder when installed; see AppPaths), so that every start
// that would print into those files finds it, whatever its environment (a desktop
// start, a service or a script without the session's runtime folder). It is held with
// flock() for the life of the process (the kernel drops it when
// the process ends, however it ends) and holding the holder's process id. A start
// that finds the lock held ends the holder, and then the holder of the debug
// instance's lock, but only after /proc confirms that the process belongs to this
// user and runs an executable of that name: a process is never ended by its name
// alone, nor a process that merely shares the name without holding the lock.

#include <QList>
#include <QString>

#include <sys/types.h>

namespace kova {

// The name a debug build runs under: the instance name + "_debug".
QString DebugInstanceName(const QString& instanceName);

// The file name of the executable a process runs (from /proc/<pid>/exe, " (deleted)"
// left off: a running copy replaced by an update still counts), but only for a process
// of this user; empty otherwise or when the process is gone.
QString SameUserExecutableName(pid_t pid);

class SingleInstance
{
public:
    // lockFolder: AppPaths::stateDir.
    SingleInstance(QString instanceName, QString lockFolder);
    ~SingleInstance(); // releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    struct Outcome
    {
        bool held = false;  // this process holds the instance lock now
        QList<pid_t> ended; // processes asked to end (SIGTERM; SIGKILL when they would not)
    };

    // Takes the instance lock; when another instance holds it, ends that one (and a
    // running debug instance), waits up to waitMs for the lock to come free (a
    // process that has not ended by then is killed) and takes it. A lock that cannot
    // be taken at all leaves held false: the program still runs.
    Outcome acquire(int waitMs = 6000);

    QString lockFilePath() const { return lockPathOf(m_name); }
    QString lockFilePath(const QString& name) const { return lockPathOf(name); }

    // The process id written in a lock file while some process holds it; 0 when the
    // lock is free, the file is missing or holds no id.
    static pid_t LockHolder(const QString& lockFile);

private:
    QString lockPathOf(const QString& name) const;
    bool tryLock();
    pid_t endHolderOf(const QString& name); // 0 when nothing was ended

    QString m_name;
    QString m_folder;
    int m_fd = -1;
};

} // namespace kova
