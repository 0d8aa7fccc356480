#ifndef LINDROW_MESSAGES_H
#define LINDROW_MESSAGES_H

#include <QCoreApplication>

// The translation context of lindrow's texts for people: Lindrow::tr("...").
// Machine-readable output never goes through it.
struct Lindrow
{
    Q_DECLARE_TR_FUNCTIONS(lindrow)
};

#endif
