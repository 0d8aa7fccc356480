#ifndef TALK_TESTSUPPORT_JSONVALIDATION_H
#define TALK_TESTSUPPORT_JSONVALIDATION_H

#include <QByteArray>
#include <QString>

// Whether document (JSON text) is valid against the JSON Schema in the file
// schemaPath, checked by Python's jsonschema module (python3-jsonschema),
// with every format the schema names asserted. On failure errorText names
// the first violation, or why the check could not run.
[[nodiscard]] bool validateJson(const QString &schemaPath, const QByteArray &document, QString *errorText);

#endif
