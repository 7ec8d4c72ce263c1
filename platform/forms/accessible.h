#pragma once

// How the forms' own controls show to assistive technology (screen readers,
// on-screen keyboards): as the standard controls they stand for.

namespace forms {

// Makes Qt's accessibility ask the forms layer first for its controls:
// a Label is static text whose text is its caption; a CheckBox's toggle
// action is the user's click. Safe to call more than once.
void InstallAccessibleInterfaces();

} // namespace forms
