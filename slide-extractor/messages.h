#ifndef TESSARY_MESSAGES_H
#define TESSARY_MESSAGES_H

#include "tessarytexts.h"

#include <QCoreApplication>

// The translation context of tessary's texts for people:
// Tessary::tr(TessaryText::...), the texts written once in tessary.toml.
// Machine-readable output (the timeline, file names) never goes through it.
struct Tessary
{
    Q_DECLARE_TR_FUNCTIONS(tessary)
};

#endif
