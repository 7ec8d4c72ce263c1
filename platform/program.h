#pragma once

#include <QString>

namespace platform {

// The directory of the real program file, symbolic links resolved, without a
// trailing separator. Taken afresh at every call.
QString ProgramPath();

// Gives the pages of memory freed since back to the system, where the C
// library would keep them for later use: after a long text read once and let
// go (a clipboard counted, a paste), so that a manuscript's copy does not stay
// resident for as long as the program runs. Costs a walk over the free
// memory; nothing where the C library offers no such call.
void ReturnFreedMemory();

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
