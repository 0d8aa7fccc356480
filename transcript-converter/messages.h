#ifndef LINDROW_MESSAGES_H
#define LINDROW_MESSAGES_H

#include "lindrowtexts.h"

#include <QCoreApplication>

// The translation context of lindrow's texts for people:
// Lindrow::tr(LindrowText::...), the texts written once in lindrow.toml.
// Machine-readable output never goes through it.
struct Lindrow
{
    Q_DECLARE_TR_FUNCTIONS(lindrow)
};

#endif
