#ifndef QUORRIN_MESSAGES_H
#define QUORRIN_MESSAGES_H

#include <QCoreApplication>

// The translation context of quorrin's texts for people: Quorrin::tr("...").
// Machine-readable output never goes through it.
struct Quorrin
{
    Q_DECLARE_TR_FUNCTIONS(quorrin)
};

#endif
