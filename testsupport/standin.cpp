#include "standin.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

void removeStandinSettings(QProcessEnvironment *environment)
{
    const QStringList names = environment->keys();
    for (const QString &name : names) {
        // Only exact "STANDIN_" prefixes are removed, so settings from the test's own environment
        // cannot leak into a run.
        if (name.startsWith(u"STANDIN_"_s))
            environment->remove(name);
    }
}

void applyToProcess(const QProcessEnvironment &environment)
{
    // Variables absent from the target are unset first, so the process ends up with exactly the
    // target's names, not a merge.
    const QStringList current = QProcessEnvironment::systemEnvironment().keys();
    for (const QString &name : current) {
        if (!environment.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    }
    const QStringList wanted = environment.keys();
    for (const QString &name : wanted)
        qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
}

} // namespace

QString standinDirectory()
{
    return QString::fromUtf8(TALK_STANDIN_DIR);
}

QProcessEnvironment standinEnvironment(const QMap<QString, QString> &settings)
{
    QProcessEnvironment environment = realToolsEnvironment();
    const QString path = environment.value(u"PATH"_s);
    environment.insert(u"PATH"_s, path.isEmpty() ? standinDirectory() : standinDirectory() + u':' + path);
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        environment.insert(u"STANDIN_"_s + it.key(), it.value());
    return environment;
}

QProcessEnvironment realToolsEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    removeStandinSettings(&environment);
    QStringList path = environment.value(u"PATH"_s).split(u':');
    path.removeAll(standinDirectory());
    environment.insert(u"PATH"_s, path.join(u':'));
    return environment;
}

QProcessEnvironment noToolsEnvironment(const QString &emptyFolder)
{
    QProcessEnvironment environment = realToolsEnvironment();
    environment.insert(u"PATH"_s, emptyFolder);
    return environment;
}

ScopedEnvironment::ScopedEnvironment(const QProcessEnvironment &environment)
    : saved(QProcessEnvironment::systemEnvironment())
{
    applyToProcess(environment);
}

ScopedEnvironment::~ScopedEnvironment()
{
    applyToProcess(saved);
}

void ScopedTools::use(const QProcessEnvironment &environment)
{
    // Resetting first restores the previous test's saved environment. The new ScopedEnvironment
    // therefore saves the test process's own environment, not the previous test's.
    current.reset();
    current = std::make_unique<ScopedEnvironment>(environment);
}

void ScopedTools::release()
{
    current.reset();
}

QList<QStringList> recordedCalls(const QString &logPath)
{
    QList<QStringList> calls;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    QStringList current;
    QByteArray content = file.readAll();
    // A final newline would otherwise produce an empty extra line. A call is appended only when
    // its "----" line is read.
    if (content.endsWith('\n'))
        content.chop(1);
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray &line : lines) {
        if (line == "----") {
            calls.append(current);
            current.clear();
        } else {
            current.append(QString::fromUtf8(line));
        }
    }
    return calls;
}
