/*
 * Offers the redaction styles in a pop-up, with a note below it while Blur is selected and the
 * note has not been turned off. A choice by the user is announced through styleChosen, whereas
 * setStyle() changes the pop-up silently. Whatever changes the style or the note's flag ends in
 * updateNote(), which keeps the note in step. The items and labels have no text until setTexts()
 * is called.
 */
#include "screen/RedactionStylePicker.h"

#include "screen/RememberedSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using RedactionStyle::Style;

// The pop-up's items in this order; each item's data is the style's stored value.
constexpr Style kStyles[] = {Style::Blur, Style::Fill, Style::Pixelate};

} // namespace

RedactionStylePicker::RedactionStylePicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vwRedactionStyle"));
    // The note's buttons as links, like the panel's group resets.
    setStyleSheet(QStringLiteral("QPushButton { color: #9fa2ff; background: transparent; border: "
                                 "none; font-size: 11px; }"
                                 "QPushButton:hover { color: #c6c8ff; }"));
    // With nothing remembered the note counts as not turned off.
    m_noteTurnedOff = RememberedSettings::flag(RememberedSettings::kBlurNoteOff).value_or(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_popUp = new QComboBox(this);
    m_popUp->setObjectName(QStringLiteral("popRedactionStyle"));
    for (const Style style : kStyles)
        m_popUp->addItem(QString(), int(style));
    // QComboBox emits activated only for a choice by the user, even of the same item again, and
    // not for setCurrentIndex(), so setStyle() causes no signal here.
    connect(m_popUp, &QComboBox::activated, this, [this] {
        updateNote();
        Q_EMIT styleChosen(style());
    });
    layout->addWidget(m_popUp);

    // The note on a line of its own, wrapped in a narrow panel, its two buttons under it.
    m_noteRow = new QWidget(this);
    auto *noteLayout = new QVBoxLayout(m_noteRow);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(2);
    m_note = new QLabel(m_noteRow);
    m_note->setObjectName(QStringLiteral("lblBlurUndoNote"));
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #e8c070;"));
    m_useFill = new QPushButton(m_noteRow);
    m_useFill->setObjectName(QStringLiteral("btnUseFill"));
    m_noteOff = new QPushButton(m_noteRow);
    m_noteOff->setObjectName(QStringLiteral("btnBlurNoteOff"));
    // setStyle() emits nothing, so the button has to announce the choice itself.
    connect(m_useFill, &QPushButton::clicked, this, [this] {
        setStyle(Style::Fill);
        Q_EMIT styleChosen(Style::Fill);
    });
    connect(m_noteOff, &QPushButton::clicked, this, [this] {
        // The member takes effect at once in this picker; the remembered value is read when a
        // picker is constructed.
        m_noteTurnedOff = true;
        RememberedSettings::setValue(RememberedSettings::kBlurNoteOff, true);
        updateNote();
    });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_useFill);
    buttons->addStretch();
    buttons->addWidget(m_noteOff);
    noteLayout->addWidget(m_note);
    noteLayout->addLayout(buttons);
    layout->addWidget(m_noteRow);
    updateNote();
}

Style RedactionStylePicker::style() const
{
    // A combo box without a selection reports -1, which would read before the array; it counts as
    // the first style, Blur.
    const int index = std::max(0, m_popUp->currentIndex());
    return kStyles[index];
}

void RedactionStylePicker::setStyle(Style style)
{
    // findData() gives -1 for a style that is not in the list, and the first item is then
    // selected.
    const int index = m_popUp->findData(int(style));
    m_popUp->setCurrentIndex(index < 0 ? 0 : index);
    updateNote();
}

// Worked out from the style and the flag rather than from the row's visibility, so the answer also
// holds while the picker itself is hidden.
bool RedactionStylePicker::showsNote() const
{
    return style() == Style::Blur && !m_noteTurnedOff;
}

void RedactionStylePicker::setTexts(const std::function<QString(const char *)> &text)
{
    // These indexes follow the order of kStyles; a style added or moved there needs the same
    // change here.
    m_popUp->setItemText(0, text("STYLE_BLUR"));
    m_popUp->setItemText(1, text("STYLE_FILL"));
    m_popUp->setItemText(2, text("STYLE_PIXELATE"));
    m_popUp->setAccessibleName(text("REDACTION_STYLE"));
    m_popUp->setToolTip(text("REDACTION_STYLE"));
    m_note->setText(text("BLUR_UNDO_NOTE"));
    m_useFill->setText(text("USE_FILL"));
    m_useFill->setAccessibleName(text("USE_FILL"));
    m_noteOff->setText(text("NOTE_OFF"));
    m_noteOff->setAccessibleName(text("NOTE_OFF"));
}

void RedactionStylePicker::updateNote()
{
    // Hides the label and both buttons together, and the layout gives a hidden row no space.
    m_noteRow->setVisible(showsNote());
}
