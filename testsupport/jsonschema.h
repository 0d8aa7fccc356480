#ifndef TALK_TESTSUPPORT_JSONSCHEMA_H
#define TALK_TESTSUPPORT_JSONSCHEMA_H

#include <QByteArray>
#include <QString>

// Whether document (JSON text) is valid under the JSON Schema in the file
// schemaPath, as Python's jsonschema package judges it (the draft named by
// the schema's "$schema"; the schema itself is checked first). False, with
// the first fault and where it lies in errorText, when it is not, or when
// python3 with jsonschema cannot be run (scripts/setup.sh installs
// python3-jsonschema).
bool validateJson(const QString &schemaPath, const QByteArray &document, QString *errorText = nullptr);

#endif
