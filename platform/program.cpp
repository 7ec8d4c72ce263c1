#include "platform/program.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {
namespace {

// Set only by tests, through ScopedProgramPathOverride.
QString* overridePath = nullptr;

} // namespace

QString ProgramPath() {
    if (overridePath != nullptr) {
        return *overridePath;
    }
    // canonicalFilePath resolves every link, so a launcher link elsewhere
    // (PREFIX/bin/varnoku) still leads to the folder of the real binary.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString real = program.canonicalFilePath();
    return QFileInfo(real.isEmpty() ? program.absoluteFilePath() : real).absolutePath();
}

ScopedProgramPathOverride::ScopedProgramPathOverride(const QString& directory)
    : previous_(overridePath != nullptr ? *overridePath : QString()),
      hadPrevious_(overridePath != nullptr) {
    if (overridePath == nullptr) {
        overridePath = new QString;
    }
    *overridePath = directory;
}

ScopedProgramPathOverride::~ScopedProgramPathOverride() {
    if (hadPrevious_) {
        *overridePath = previous_;
    } else {
        delete overridePath;
        overridePath = nullptr;
    }
}

} // namespace platform
