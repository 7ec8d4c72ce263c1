#pragma once

// A label whose caption may hold several lines, broken by CR LF, and whose
// colour is set as a colour word.

#include <QFrame>
#include <QString>
#include <cstdint>

namespace forms {

class Label : public QFrame {
    Q_OBJECT

public:
    explicit Label(QWidget* parent);

    const QString& Caption() const { return caption_; }
    // CR LF (or a lone LF or CR) starts a new line.
    void SetCaption(const QString& caption);

    // Colour word: red in the low byte, then green, then blue (0xFF is red).
    std::uint32_t ForeColor() const { return foreColor_; }
    void SetForeColor(std::uint32_t color);

    // A thin single-line border around the label.
    void SetBorder(bool border);

    // Places the label inside its form, in twips. A label lower than one
    // line of its font grows to one line, so its text is never cut.
    void Move(double left, double top, double width, double height);

    // The distance between line tops the label uses for its caption now.
    int LinePitch() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString caption_;
    std::uint32_t foreColor_ = 0;
    QStringList lines_;
};

// A colour word to a QColor.
QColor ColorFromWord(std::uint32_t color);

} // namespace forms
