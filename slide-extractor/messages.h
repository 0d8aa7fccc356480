#ifndef TESSARY_MESSAGES_H
#define TESSARY_MESSAGES_H

#include <QCoreApplication>

// The translation context of tessary's texts for people: Tessary::tr("...").
// Machine-readable output (the timeline, file names) never goes through it.
struct Tessary
{
    Q_DECLARE_TR_FUNCTIONS(tessary)
};

#endif
