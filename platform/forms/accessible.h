#pragma once

// How the forms' own controls show to assistive technology (screen readers,
// on-screen keyboards): as the standard controls they stand for.

class QObject;
class QPlainTextEdit;
class QString;

namespace forms {

class Label;

// Makes Qt's accessibility ask the forms layer first for its controls:
// a Label is static text whose text is its caption; a CheckBox's toggle
// action is the user's click. Safe to call more than once.
void InstallAccessibleInterfaces();

// Has the events that tell assistive technology of text removed from `box`
// carry the text removed, where Qt's own carry as many spaces: a screen
// reader speaks the character BackSpace or Delete took away, and the
// selection a cut or typing over it replaced. Known for a selection of up to
// a few thousand characters and for the text near the caret; beyond that the
// spaces stay.
void ReportRemovedText(QPlainTextEdit* box);

// The object a label's announcements come from: a child of the label that
// assistive technology sees as a notification belonging to the label.
QObject* CreateAnnouncement(Label* label);
// Shows the announcement with `text`: a screen reader speaks it at once,
// wherever the keyboard focus is, and the focus stays there.
void ShowAnnouncement(QObject* announcement, const QString& text);

} // namespace forms
