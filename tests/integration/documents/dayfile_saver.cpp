// Saves a growing printed-order list in a loop, for the kill -9 test of the day
// file: loads the file, then forever adds the next id, saves the whole list and
// only then prints the id on stdout.
//   dayfile_saver <day file>
#include "app/engine/DayFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return 2;
    const QString path = args.at(1);
    QStringList ids = kova::DayFile::ReadIds(path);
    qint64 next = ids.isEmpty() ? 1 : ids.last().toLongLong() + 1;
    for (;;) {
        ids.append(QString::number(next));
        const QString error = kova::DayFile::WriteIds(path, ids);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        const QByteArray line = QByteArray::number(next) + '\n';
        if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
            return 1;
        ++next;
    }
}
