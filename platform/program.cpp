#include "platform/program.h"

#include <QCoreApplication>
#include <QFileInfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // glibc raises its threshold for memory of its own once a large block is
    // freed, so a freed copy of a long text stays in its heap; malloc_trim
    // gives back every free page, not only the heap's top.
    malloc_trim(0);
#endif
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
