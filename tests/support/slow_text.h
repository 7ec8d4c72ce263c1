#pragma once

// A text box's texts built the long way, character by character, apart from
// the box's own way of building and measuring them: what the tests compare
// the box with.

#include "platform/forms/textbox.h"

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Line breaks as CR LF, one character at a time: the paragraph separator of
// the document, and LF, CR or CR LF of the system clipboard.
inline QString SlowCrLf(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QChar::ParagraphSeparator || ch == u'\n') {
            result += u"\r\n";
        } else if (ch == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
            result += u"\r\n";
        } else {
            result += ch;
        }
    }
    return result;
}

// The whole text, block by block.
inline QString SlowText(const forms::TextBox& box) {
    QString text;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        if (block != box.document()->begin()) {
            text += u"\r\n";
        }
        text += block.text();
    }
    return text;
}

// The selected text.
inline QString SlowSelText(const forms::TextBox& box) {
    return SlowCrLf(box.textCursor().selectedText());
}
