// PLACEHOLDER: replaced by the real reader and writer.
#include "settings/operationini.h"

namespace Operationini {
QString ReadIni(const QString&, const QString&, const QString& DefaultValue) {
    return DefaultValue;
}
void WriteIni(const QString&, const QString&, const QString&) {}
} // namespace Operationini
