#include "jsonschema.h"

#include "programrun.h"

namespace {

// Reads the schema from the file named by the first argument and the
// document from standard input; prints the first fault (by place in the
// document) and exits with 1 when there is one.
const char validator[] = R"py(import json, sys
import jsonschema
with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
document = json.loads(sys.stdin.buffer.read().decode("utf-8"))
validator = jsonschema.validators.validator_for(schema)
validator.check_schema(schema)
errors = sorted(validator(schema).iter_errors(document), key=lambda e: list(map(str, e.absolute_path)))
if errors:
    where = "/".join(str(p) for p in errors[0].absolute_path)
    print("%s (at /%s)" % (errors[0].message, where))
    sys.exit(1)
)py";

} // namespace

bool validateJson(const QString &schemaPath, const QByteArray &document, QString *errorText)
{
    ProgramSetup setup;
    setup.input = document;
    const ProgramResult result = runProgram(
        QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(validator), schemaPath}, setup);
    if (result.started && !result.timedOut && result.exitStatus == QProcess::NormalExit
        && result.exitCode == 0)
        return true;
    if (errorText) {
        if (!result.started)
            *errorText = QStringLiteral("python3 could not be started; scripts/setup.sh installs "
                                        "python3-jsonschema");
        else if (result.exitCode == 1 && !result.out.trimmed().isEmpty())
            *errorText = QString::fromUtf8(result.out.trimmed());
        else
            // A missing package, a schema that is not valid, a document
            // that is not JSON: Python's last line says which.
            *errorText = QString::fromUtf8(result.err.trimmed().split('\n').constLast());
    }
    return false;
}
