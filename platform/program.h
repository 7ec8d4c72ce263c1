#pragma once

#include <QString>

namespace platform {

// The directory of the real program file, symbolic links resolved, without a
// trailing separator. Taken afresh at every call.
QString ProgramPath();

// Tests point the program's directory somewhere else for as long as this lives.
class ScopedProgramPathOverride {
public:
    explicit ScopedProgramPathOverride(const QString& directory);
    ~ScopedProgramPathOverride();
    ScopedProgramPathOverride(const ScopedProgramPathOverride&) = delete;
    ScopedProgramPathOverride& operator=(const ScopedProgramPathOverride&) = delete;

private:
    QString previous_;
    bool hadPrevious_;
};

} // namespace platform
