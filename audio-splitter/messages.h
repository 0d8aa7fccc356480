#ifndef QUORRIN_MESSAGES_H
#define QUORRIN_MESSAGES_H

#include "quorrintexts.h"

#include <QCoreApplication>

// The translation context of quorrin's texts for people:
// Quorrin::tr(QuorrinText::...), the texts written once in quorrin.toml.
// Machine-readable output never goes through it.
struct Quorrin
{
    Q_DECLARE_TR_FUNCTIONS(quorrin)
};

#endif
