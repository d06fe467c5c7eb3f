#pragma once

#include "controls/HoverButton.h"
#include "effects/SliderTable.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class CoreFilterObject;
class FlatSlider;
class IMGButton;
class QDateTime;
class QLabel;
class QPushButton;
class QTimer;
class RedactionStylePicker;

// The settings column's content, built from the slider table, which is its one source of each
// row's range, starting value, reset value, group, typed-value rule and record field: for every
// row a label, a slider and a text field; the two brush tools; the vignette colour well; a
// reset button per group; Reset and Apply. It shows and captures values; what a change does is
// the screen's to decide, told through the signals. Widgets carry the outlet names as object
// names.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    using Slider = SliderTable::Slider;
    // A key's text in the current language.
    using TextLookup = std::function<QString(const char *key)>;

    explicit SettingsPanel(QWidget *parent = nullptr);
    ~SettingsPanel() override;

    // --- rows ---
    FlatSlider *slider(Slider id) const { return m_rows[std::size_t(id)].slider; }
    QLineEdit *textField(Slider id) const { return m_rows[std::size_t(id)].field; }
    QLabel *label(Slider id) const { return m_rows[std::size_t(id)].label; }
    float value(Slider id) const;
    // The row whose text field this is.
    std::optional<Slider> sliderOfField(const QLineEdit *field) const;

    // --- other controls ---
    IMGButton *paintButton() const { return m_paint; }
    IMGButton *eraserButton() const { return m_eraser; }
    QPushButton *vignetteColorWell() const { return m_colorWell; }
    HoverButton *applyButton() const { return m_apply; }
    HoverButton *resetButton() const { return m_reset; }
    const QList<HoverButton *> &groupResetButtons() const { return m_groupResets; }

    // Halo-free edges (off at start): the painted region blurred from painted pixels only.
    QCheckBox *haloFreeBox() const { return m_haloFree; }
    bool isHaloFreeOn() const;
    void setHaloFreeOn(bool on);

    // The redaction style at the top of the effect group; the fill takes the vignette's colour.
    RedactionStylePicker *stylePicker() const { return m_stylePicker; }

    QColor vignetteColor() const { return m_vignetteColor; }
    void setVignetteColor(const QColor &color);
    // The tool buttons' images: paint selected, or erase.
    void showToolSelected(bool paint);

    // --- texts ---
    // Labels, group titles and buttons in the current language, and the names assistive tools
    // read; then tells textsSet.
    void setTexts(const std::function<QString(const char *key)> &text);
    // The row's value in its field: no decimals ("%.0f"), or the row's own (the vignette's two).
    void showValue(Slider id);
    // Every row's value, in table order.
    void showAllValues();

    // --- resets and typed values ---
    // Every row of the group that has a reset value gets it and shows it.
    void resetGroup(SliderTable::Group group);
    // The value typed into the row's field, clamped to the range, moved to the slider and shown
    // as showValue does; rows whose typed values move no slider are left as they are.
    void applyTypedValue(Slider id);
    // The leading number of a text as a text field reads it; no number reads as 0.
    static float floatValueOfText(const QString &text);
    // A keystroke in a field: the value is due 0.2 s later; every keystroke has its own delay.
    void scheduleTypedValue(QLineEdit *field);
    // Typed values still waiting are dropped (a reset or a new photo replaces them).
    void cancelPendingTypedValues();
    int pendingTypedValues() const { return int(m_pendingTyped.size()); }

    // --- capture ---
    // A record of the creation defaults with every row's number, the vignette colour, the
    // halo-free edges, the redaction style (filling with the vignette colour), the title and the
    // date text of `when`.
    std::shared_ptr<CoreFilterObject> capture(const QString &title, const QDateTime &when) const;
    static QString captureDateText(const QDateTime &when);

Q_SIGNALS:
    // A value capture reads changed: a row's value, the vignette colour or the halo-free box,
    // by the user or the program.
    void valuesChanged();
    // The user moved a slider.
    void sliderMoved(SliderTable::Slider id);
    // A typed value's delay ran out.
    void typedValueDue(QLineEdit *field);
    void textEdited(QLineEdit *field);
    void groupResetTapped(HoverButton *button);
    void toolTapped(IMGButton *button);
    void vignetteColorChosen(const QColor &color);
    // The user ticked or cleared the halo-free box.
    void haloFreeToggled(bool on);
    void applyTapped(HoverButton *button);
    void resetTapped(HoverButton *button);
    // The panel took the texts of a language (at set-up and after every switch), from that
    // lookup: the views around it take theirs from it too.
    void textsSet(const SettingsPanel::TextLookup &text);

private:
    struct RowWidgets
    {
        QLabel *label = nullptr;
        FlatSlider *slider = nullptr;
        QLineEdit *field = nullptr;
    };
    void build();
    void openColorDialog();

    std::array<RowWidgets, SliderTable::rows.size()> m_rows{};
    QPointer<IMGButton> m_paint, m_eraser;
    QPointer<QPushButton> m_colorWell;
    QPointer<QCheckBox> m_haloFree;
    RedactionStylePicker *m_stylePicker = nullptr; // a child
    QPointer<HoverButton> m_apply, m_reset;
    QList<HoverButton *> m_groupResets;
    QPointer<QLabel> m_brushTitle, m_backgroundTitle, m_inFocusTitle;
    QColor m_vignetteColor = QColor(0, 0, 0);
    QList<QTimer *> m_pendingTyped;
};
