#ifndef TALK_TESTSUPPORT_STANDIN_H
#define TALK_TESTSUPPORT_STANDIN_H

// The stand-in ffmpeg and ffprobe (testsupport/standins/standin, described in
// its header): what real tools cannot show, such as an exact answer, an exit
// code, a crash or the exact arguments. They reach the program under test
// through the environment of the child that runs them: either a program run
// by runProgram with one of these environments, or, for an operation tested
// in-process, the test's own environment for the span of a
// ScopedEnvironment, which the operation's children inherit.

#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// The folder that holds the stand-ins.
QString standinDirectory();

// The test's environment without any STANDIN_ variable, with the stand-in
// folder first on PATH and the given settings added. Keys are the names
// after "STANDIN_", e.g. {"EXIT", "3"} or {"FFPROBE_STDOUT", "44100,2\n"}.
QProcessEnvironment standinEnvironment(const QMap<QString, QString> &settings = {});

// The test's environment without any STANDIN_ variable and without the
// stand-in folder on PATH: the real tools.
QProcessEnvironment realToolsEnvironment();

// An environment whose PATH is only emptyFolder: no media tool is found.
QProcessEnvironment noToolsEnvironment(const QString &emptyFolder);

// Makes environment the test process's own until the end of the scope,
// then restores the one before. For operations run in-process.
struct ScopedEnvironment
{
    explicit ScopedEnvironment(const QProcessEnvironment &environment);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    QProcessEnvironment saved;
};

// The tools of one test at a time, for a test class whose functions each
// choose their own: use() first restores what the previous test set, and
// release() (from cleanup()) restores the test process's own environment.
struct ScopedTools
{
    void use(const QProcessEnvironment &environment);
    void release();

    std::unique_ptr<ScopedEnvironment> current;
};

// The calls recorded in a LOG file: one argument list per call, in order.
QList<QStringList> recordedCalls(const QString &logPath);

#endif
