/*
 * Checks a JSON document against a schema by running python3 with an inline jsonschema script. The
 * schema path goes in as an argument and the document on standard input. The script's exit code
 * and printed text become the result and errorText.
 */
#include "jsonvalidation.h"

#include "programrun.h"

#include <QStringList>

using namespace Qt::StringLiterals;

bool validateJson(const QString &schemaPath, const QByteArray &document, QString *errorText)
{
    // The schema's own $schema picks the draft; a schema that is itself
    // invalid fails too, so a broken schema cannot pass everything.
    static const char script[] = R"(
import json, sys
import jsonschema
with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
document = json.loads(sys.stdin.buffer.read().decode("utf-8"))
validator = jsonschema.validators.validator_for(schema)
validator.check_schema(schema)
errors = sorted(validator(schema).iter_errors(document), key=lambda e: list(e.path))
if errors:
    e = errors[0]
    print("at /" + "/".join(str(p) for p in e.path) + ": " + e.message)
    sys.exit(1)
)";
    ProgramSetup setup;
    setup.input = document;
    // With -c, the path following the script becomes sys.argv[1].
    const ProgramResult result = runProgram(u"python3"_s, {u"-c"_s, QString::fromUtf8(script), schemaPath}, setup);
    if (!result.started) {
        *errorText = u"python3 could not be started"_s;
        return false;
    }
    if (result.exitStatus != QProcess::NormalExit || result.exitCode != 0) {
        // On a violation the script prints "at /path: message" and exits with 1. Any other failure
        // leaves stdout empty, so the whole stderr (for example a Python traceback) is reported
        // instead.
        const QByteArray said = result.out.trimmed().isEmpty() ? result.err.trimmed() : result.out.trimmed();
        *errorText = QString::fromUtf8(said);
        return false;
    }
    return true;
}
