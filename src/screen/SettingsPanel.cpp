/*
 * Builds the settings column from the slider table and keeps its sliders, text fields and other
 * controls in step. Row widgets sit in an array indexed like the table, so a slider id finds its
 * row directly. Changes leave as signals: valuesChanged for anything that capture reads, and
 * separate ones for what the user did. Typed text waits on a timer, is announced by typedValueDue,
 * and reaches the slider only when applyTypedValue is called. The sliders, not the fields, are the
 * source for capture. Build leaves the captions empty, so setTexts must follow it.
 */
#include "screen/SettingsPanel.h"

#include "controls/FlatSlider.h"
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "effects/CoreFilterObject.h"
#include "screen/RedactionStylePicker.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

using SliderTable::Action;
using SliderTable::Group;
using SliderTable::TypedValue;

namespace {

// Counted from a keystroke, not from the last one; see scheduleTypedValue.
constexpr int kTypedValueDelayMs = 200;

// The label's own style sheet wins over the panel's general QLabel rule, which would make the
// title smaller and greyer.
QLabel *sectionTitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(
        QStringLiteral("color: #ffffff; font-weight: 600; font-size: 13px; padding-top: 6px;"));
    return label;
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #4a4a55;"));
    return line;
}

// Splits the background rows into two passes, so that the halo-free box can stand between them.
bool isMotionRow(SliderTable::Slider id)
{
    using SliderTable::Slider;
    return id == Slider::MotionBlurAmount || id == Slider::MotionRadialTwist ||
           id == Slider::MotionLinearAngle;
}

} // namespace

SettingsPanel::SettingsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vwSettingOptions"));
    build();
}

// The child widgets and the waiting timers have the panel as their parent, so QObject deletes
// them.
SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::build()
{
    setStyleSheet(QStringLiteral("QLabel { color: #c8c8d2; font-size: 11px; }"
                                 "QLineEdit { background: #1f1f25; color: #f0f0f5; border: "
                                 "1px solid #4a4a55; border-radius: 3px;"
                                 " padding: 1px 3px; font-size: 11px; }"
                                 "QPushButton#btnResetGroup { color: #9fa2ff; background: "
                                 "transparent; border: none; font-size: 11px; }"
                                 "QPushButton#btnResetGroup:hover { color: #c6c8ff; }"
                                 "QCheckBox { color: #c8c8d2; font-size: 11px; }"));
    // Rows enter this layout further down, section by section; the loop that follows only creates
    // their widgets.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(6);

    // Every row's widgets exist, also of the rows kept out of sight: their values are captured.
    for (std::size_t i = 0; i < SliderTable::rows.size(); ++i) {
        const SliderTable::Row &row = SliderTable::rows[i];
        RowWidgets &w = m_rows[i];
        w.label = new QLabel(this);
        w.label->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(row.slider));
        w.slider = new FlatSlider(this);
        w.slider->setObjectName(QString::fromLatin1(row.slider));
        w.slider->setRange(row.minimum, row.maximum);
        w.slider->setValue(row.initial);
        w.slider->setDecimals(row.decimals);
        w.field = new QLineEdit(this);
        w.field->setObjectName(QString::fromLatin1(row.textField));
        w.field->setFixedWidth(46);
        w.field->setAlignment(Qt::AlignRight);
        // Assistive tools read the slider's value as the field shows it.
        w.slider->setValueField(w.field);
        // Captured by value in the slot below, since the loop variable is gone by the time the
        // slider moves.
        const Slider id = SliderTable::sliderAt(i);
        // Separate from sliderMoved on purpose: this one leads to a new record, the other to the
        // action of the row.
        connect(w.slider, &FlatSlider::valueChanged, this, &SettingsPanel::valuesChanged);
        connect(w.slider, &FlatSlider::sliderMoved, this, [this, id] { Q_EMIT sliderMoved(id); });
        QLineEdit *field = w.field;
        // QLineEdit sends textEdited for the user's typing but not for setText, so values written
        // by the program start no delay.
        connect(field, &QLineEdit::textEdited, this, [this, field] { Q_EMIT textEdited(field); });
        // Such a row is never put in a layout. Without an explicit hide, its widgets would appear
        // with the panel, unplaced.
        if (!row.shown) {
            w.label->hide();
            w.slider->hide();
            w.field->hide();
        }
    }
    // These three replace the "lbl_" names given in the loop.
    label(Slider::BrushDiameter)->setObjectName(QStringLiteral("lblBrushSize"));
    label(Slider::BrushHardness)->setObjectName(QStringLiteral("lblBrushHardness"));
    label(Slider::BlurAmount)->setObjectName(QStringLiteral("lblBlur"));

    // The slider has the stretch, so it takes the width left over by the fixed field. The line is
    // returned so that the caller can insert more widgets.
    auto addRow = [&](Slider id) {
        const RowWidgets &w = m_rows[std::size_t(id)];
        layout->addWidget(w.label);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(w.slider, 1);
        line->addWidget(w.field);
        layout->addLayout(line);
        return line;
    };
    // Goes through the table in order, so within one pass the table decides the order on screen.
    // Hidden rows are skipped whatever the filter says.
    auto addRowsWhere = [&](auto &&accept) {
        for (std::size_t i = 0; i < SliderTable::rows.size(); ++i) {
            const SliderTable::Row &row = SliderTable::rows[i];
            const Slider id = SliderTable::sliderAt(i);
            if (!row.shown || !accept(row, id))
                continue;
            QHBoxLayout *line = addRow(id);
            // The well goes in at index 1, between the slider at 0 and the field. It is created
            // only here, and setTexts uses it unchecked, so the vignette row must stay shown and
            // be accepted by a section.
            if (id == Slider::Vignette) {
                m_colorWell = new QPushButton(this);
                m_colorWell->setObjectName(QStringLiteral("colorPickerVignette"));
                m_colorWell->setFixedSize(22, 22);
                connect(m_colorWell, &QPushButton::clicked, this, &SettingsPanel::openColorDialog);
                line->insertWidget(1, m_colorWell);
                // The colour is unchanged here, so this only paints the new well and sends no
                // valuesChanged.
                setVignetteColor(m_vignetteColor);
            }
        }
    };
    // The tag holds the group's number. It is how the receiver of groupResetTapped, and setTexts
    // below, tell these buttons apart.
    auto addReset = [&](int tag) {
        auto *button = new HoverButton(this);
        button->setObjectName(QStringLiteral("btnResetGroup"));
        button->setTag(tag);
        connect(button, &QPushButton::clicked, this,
                [this, button] { Q_EMIT groupResetTapped(button); });
        layout->addWidget(button, 0, Qt::AlignRight);
        m_groupResets.append(button);
    };

    // Brush: the two tools, then diameter and hardness.
    m_brushTitle = sectionTitle(this);
    layout->addWidget(m_brushTitle);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(10);
    m_paint = new IMGButton(this);
    m_paint->setObjectName(QStringLiteral("btnPaint"));
    m_paint->setFixedSize(44, 44);
    m_eraser = new IMGButton(this);
    m_eraser->setObjectName(QStringLiteral("btnEraser"));
    m_eraser->setFixedSize(44, 44);
    connect(m_paint, &QAbstractButton::clicked, this, [this] { Q_EMIT toolTapped(m_paint); });
    connect(m_eraser, &QAbstractButton::clicked, this, [this] { Q_EMIT toolTapped(m_eraser); });
    // Needs both buttons to exist. It sets their images only and sends no signal, so no tool is
    // chosen by it.
    showToolSelected(true);
    tools->addWidget(m_paint);
    tools->addWidget(m_eraser);
    tools->addStretch();
    layout->addLayout(tools);
    addRowsWhere([](const SliderTable::Row &row, Slider) { return row.group == Group::Brush; });
    addReset(int(Group::Brush));
    layout->addWidget(separator(this));

    // Background: blur amount first, the vignette with its colour well, the tone sliders, the
    // edge blur and the halo-free edges, then the motion streak that replaces the disc.
    m_backgroundTitle = sectionTitle(this);
    layout->addWidget(m_backgroundTitle);
    m_stylePicker = new RedactionStylePicker(this);
    connect(m_stylePicker, &RedactionStylePicker::styleChosen, this, &SettingsPanel::valuesChanged);
    layout->addWidget(m_stylePicker);
    // Takes in region rows that belong to no group as well. They are shown in this section, but
    // its reset button passes them by, because resetGroup compares the group alone.
    auto inBackground = [](const SliderTable::Row &row) {
        return row.group == Group::Background ||
               (row.group == Group::None && row.action == Action::BlurRegion);
    };
    addRowsWhere([&](const SliderTable::Row &row, Slider id) {
        return inBackground(row) && !isMotionRow(id);
    });
    m_haloFree = new QCheckBox(this);
    m_haloFree->setObjectName(QStringLiteral("btnHaloFree"));
    m_haloFree->setChecked(false);
    // toggled also fires when the program changes the box, clicked only for the user. Qt sends
    // toggled first, so the record is up to date before haloFreeToggled asks for a preview.
    connect(m_haloFree, &QCheckBox::toggled, this, &SettingsPanel::valuesChanged);
    connect(m_haloFree, &QCheckBox::clicked, this, [this](bool on) { Q_EMIT haloFreeToggled(on); });
    layout->addWidget(m_haloFree);
    addRowsWhere([&](const SliderTable::Row &row, Slider id) {
        return inBackground(row) && isMotionRow(id);
    });
    addReset(int(Group::Background));
    layout->addWidget(separator(this));

    // In focus.
    m_inFocusTitle = sectionTitle(this);
    layout->addWidget(m_inFocusTitle);
    addRowsWhere([](const SliderTable::Row &row, Slider) { return row.group == Group::InFocus; });
    addReset(int(Group::InFocus));

    layout->addSpacing(10);
    auto *actions = new QHBoxLayout;
    m_reset = new HoverButton(this);
    m_reset->setObjectName(QStringLiteral("btnReset"));
    m_reset->setTag(107);
    m_apply = new HoverButton(this);
    m_apply->setObjectName(QStringLiteral("btnApply"));
    m_apply->setTag(107);
    // Both buttons carry the same tag, so it is the signal that tells Reset from Apply.
    connect(m_reset, &QPushButton::clicked, this, [this] { Q_EMIT resetTapped(m_reset); });
    connect(m_apply, &QPushButton::clicked, this, [this] { Q_EMIT applyTapped(m_apply); });
    actions->addWidget(m_reset);
    actions->addWidget(m_apply);
    layout->addLayout(actions);
    // Takes up spare height below the buttons, which keeps the rows together at the top of a tall
    // column.
    layout->addStretch();
}

float SettingsPanel::value(Slider id) const
{
    return slider(id)->value();
}

// Compares pointers, not contents. A null or foreign field gives nullopt.
std::optional<SliderTable::Slider> SettingsPanel::sliderOfField(const QLineEdit *field) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].field == field)
            return SliderTable::sliderAt(i);
    }
    return std::nullopt;
}

void SettingsPanel::setVignetteColor(const QColor &color)
{
    // Compared before the assignment, and announced after it, because a receiver of valuesChanged
    // may capture at once and must find the new colour. Setting the same colour again only
    // repaints the well.
    const bool changed = color != m_vignetteColor;
    m_vignetteColor = color;
    if (changed)
        Q_EMIT valuesChanged();
    // HexArgb keeps the alpha: opaque black is written as #ff000000.
    if (m_colorWell)
        m_colorWell->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; border: 1px solid #8a8a95; border-radius: 4px; }")
                .arg(color.name(QColor::HexArgb)));
}

bool SettingsPanel::isHaloFreeOn() const
{
    return m_haloFree->isChecked();
}

// A changed state sends valuesChanged through toggled but not haloFreeToggled, so the value is
// recorded without a preview being asked for.
void SettingsPanel::setHaloFreeOn(bool on)
{
    m_haloFree->setChecked(on);
}

void SettingsPanel::openColorDialog()
{
    // The dialog belongs to the window and deletes itself on closing. open() returns at once, so
    // the answer arrives through colorSelected, which is not sent on cancel.
    auto *dialog = new QColorDialog(m_vignetteColor, window());
    dialog->setObjectName(QStringLiteral("vignetteColorDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor &c) {
        // Stored first, so that the record has the colour before vignetteColorChosen leads to a
        // preview. Picking the same colour again makes no new record but still sends that signal.
        setVignetteColor(c);
        Q_EMIT vignetteColorChosen(c);
    });
    dialog->open();
}

void SettingsPanel::showToolSelected(bool paint)
{
    m_paint->setImgOffState_En(paint ? QStringLiteral("brush_selected.png")
                                     : QStringLiteral("brush.png"));
    m_eraser->setImgOffState_En(paint ? QStringLiteral("eraser.png")
                                      : QStringLiteral("eraser_select.png"));
}

void SettingsPanel::setTexts(const std::function<QString(const char *)> &text)
{
    // The row's slider and field are named by its label for assistive tools.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // Hidden rows get their texts too.
        const QString label = text(SliderTable::rows[i].labelKey);
        m_rows[i].label->setText(label);
        m_rows[i].slider->setAccessibleName(label);
        m_rows[i].field->setAccessibleName(label);
    }
    // The titles must be set before the reset buttons below, whose descriptions are read from
    // them.
    m_brushTitle->setText(text("BRUSH"));
    m_backgroundTitle->setText(text("BACKGROUND"));
    m_inFocusTitle->setText(text("IN_FOCUS"));
    setAccessibleName(text("SETTINGS_COLUMN"));
    m_paint->setAccessibleName(text("PAINT"));
    m_eraser->setAccessibleName(text("ERASE"));
    m_colorWell->setAccessibleName(text("VIGNETTE_COLOR"));
    m_colorWell->setToolTip(text("VIGNETTE_COLOR"));
    m_haloFree->setText(text("HALO_FREE"));
    m_haloFree->setToolTip(text("HALO_FREE_HINT"));
    m_stylePicker->setTexts(text);
    // The three group resets read alike: each tells which group it resets.
    for (HoverButton *button : m_groupResets) {
        button->setText(text("RESET"));
        // A tag that is neither the brush's nor the background's falls to the in-focus title, so a
        // fourth group would need its own case.
        const QLabel *title = button->tag() == int(Group::Brush)        ? m_brushTitle
                              : button->tag() == int(Group::Background) ? m_backgroundTitle
                                                                        : m_inFocusTitle;
        button->setAccessibleDescription(title->text());
    }
    // Beside Apply, a plain "Reset" reads as undoing the work; it says what it resets.
    m_reset->setText(text("RESET_SETTINGS"));
    m_reset->setToolTip(text("RESET_SETTINGS_HINT"));
    m_reset->setAccessibleName(text("RESET_SETTINGS"));
    m_reset->setAccessibleDescription(text("RESET_SETTINGS_HINT"));
    m_apply->setText(text("APPLY"));
    // Sent last, when the panel's own texts are in place.
    Q_EMIT textsSet(text);
}

// Overwrites whatever the field holds, including a number still being typed.
void SettingsPanel::showValue(Slider id)
{
    textField(id)->setText(slider(id)->valueText());
}

void SettingsPanel::showAllValues()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        showValue(SliderTable::sliderAt(i));
}

void SettingsPanel::resetGroup(SliderTable::Group group)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const SliderTable::Row &row = SliderTable::rows[i];
        // A row without a reset value keeps its current one. The reset value is a table entry of
        // its own, apart from the initial value.
        if (row.group != group || !row.reset)
            continue;
        m_rows[i].slider->setValue(*row.reset);
        showValue(SliderTable::sliderAt(i));
    }
}

float SettingsPanel::floatValueOfText(const QString &text)
{
    // strtof needs a zero-terminated byte string, and `bytes` must outlive the call because `end`
    // points into it.
    const QByteArray bytes = text.trimmed().toLatin1();
    char *end = nullptr;
    const float v = std::strtof(bytes.constData(), &end);
    // When nothing was read, `end` stays at the start. So "12.5px" gives 12.5 and "abc" gives 0;
    // "nan", "inf" and a number too large for a float give 0 as well, which keeps the clamping in
    // applyTypedValue meaningful.
    return (end == bytes.constData() || !std::isfinite(v)) ? 0.0f : v;
}

void SettingsPanel::applyTypedValue(Slider id)
{
    // For these rows both the slider and the typed text stay as they are.
    if (SliderTable::row(id).typed == TypedValue::PreviewOnly)
        return;
    FlatSlider *s = slider(id);
    QLineEdit *field = textField(id);
    float v = floatValueOfText(field->text());
    // In a range of 10 to 100, 250 becomes 100, and text without a number reads as 0 and becomes
    // 10.
    if (s->minValue() > v)
        v = s->minValue();
    else if (v > s->maxValue())
        v = s->maxValue();
    s->setValue(v);
    // Written back from the slider, so the field shows the value in effect rather than the text as
    // typed.
    field->setText(s->valueText());
}

void SettingsPanel::scheduleTypedValue(QLineEdit *field)
{
    // Owned timers rather than loose delayed calls, so that a reset can drop them.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // The field could be destroyed during the delay; the guard then reads as null and nothing is
    // sent. The text is not stored here but read when due: typing 12 with 100 ms between the keys
    // makes the value due at 200 and 300 ms, and the first time already finds 12.
    QPointer<QLineEdit> guard(field);
    connect(timer, &QTimer::timeout, this, [this, timer, guard] {
        // Taken off the list before the signal, so a receiver that cancels the waiting values does
        // not meet this timer again.
        m_pendingTyped.removeOne(timer);
        // A plain delete would destroy the timer, and this lambda with it, while both are still in
        // use.
        timer->deleteLater();
        if (guard)
            Q_EMIT typedValueDue(guard);
    });
    m_pendingTyped.append(timer);
    timer->start(kTypedValueDelayMs);
}

void SettingsPanel::cancelPendingTypedValues()
{
    for (QTimer *timer : std::as_const(m_pendingTyped)) {
        // deleteLater only acts once control is back in the event loop, so the timer is stopped
        // first to keep it from firing until then.
        timer->stop();
        timer->deleteLater();
    }
    // The timers are about to be deleted, so no pointer to them may stay in the list.
    m_pendingTyped.clear();
}

QString SettingsPanel::captureDateText(const QDateTime &when)
{
    // Month names and the AM or PM mark follow the default locale. Hours run to 12 and seconds
    // have no leading zero: 14:07:09 reads as 02:07:9 PM in US English.
    return QLocale().toString(when, QStringLiteral("MMM-dd-yyyy hh:mm:s AP"));
}

std::shared_ptr<CoreFilterObject> SettingsPanel::capture(const QString &title,
                                                         const QDateTime &when) const
{
    auto record = std::make_shared<CoreFilterObject>();
    record->setStrPresetTitle(title);
    record->setDateString(captureDateText(when));
    // Reads the sliders of all rows, hidden ones included. Text typed in a field but not yet
    // applied is therefore not in the record.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        SliderTable::captureInto(*record, SliderTable::sliderAt(i), m_rows[i].slider->value());
    record->setColorVignette(m_vignetteColor);
    record->setIsHaloFreeOn(isHaloFreeOn());
    record->setRedactionStyle(int32_t(m_stylePicker->style()));
    // The fill has no colour control of its own, so a change of the vignette colour changes both.
    record->setFillColor(m_vignetteColor);
    return record;
}
