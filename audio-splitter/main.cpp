#include "run.h"

#include <QCoreApplication>
#include <QString>

int main(int argc, char *argv[])
{
    // The version comes from the project definition, so every program of the
    // suite reports the same one as the package it was installed from.
    QCoreApplication::setApplicationVersion(QStringLiteral(TALKTOOLS_VERSION));
    return runQuorrin(argc, argv);
}
