#pragma once

#include "effects/RedactionStyle.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

// The redaction style's pop-up at the top of the effect group and, while the blur is chosen, a
// one-line note that a machine can undo a blur for small text and known faces, with a button
// that switches to the fill and one that turns the note off for good (remembered between runs).
class RedactionStylePicker : public QWidget
{
    Q_OBJECT
public:
    explicit RedactionStylePicker(QWidget *parent = nullptr);

    RedactionStyle::Style style() const;
    // Shows the style without telling anyone, as a restored setting does.
    void setStyle(RedactionStyle::Style style);

    QComboBox *popUp() const { return m_popUp; }
    QLabel *note() const { return m_note; }
    QPushButton *useFillButton() const { return m_useFill; }
    QPushButton *noteOffButton() const { return m_noteOff; }
    // Whether the note is to be seen: the blur chosen and the note not turned off.
    bool showsNote() const;

    void setTexts(const std::function<QString(const char *key)> &text);

Q_SIGNALS:
    // The user chose a style (in the pop-up or with the note's button).
    void styleChosen(RedactionStyle::Style style);

private:
    void updateNote();

    QPointer<QComboBox> m_popUp;
    QPointer<QWidget> m_noteRow;
    QPointer<QLabel> m_note;
    QPointer<QPushButton> m_useFill;
    QPointer<QPushButton> m_noteOff;
    bool m_noteTurnedOff = false;
};
