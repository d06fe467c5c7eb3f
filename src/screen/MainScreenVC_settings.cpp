// The settings panel: building it from the slider table, its handlers, resets and typed values.
#include "controls/FlatSlider.h"
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "effects/SliderTable.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/MainScreenVC.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

using SliderTable::Action;
using SliderTable::Group;
using SliderTable::TypedValue;

namespace {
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
} // namespace

FlatSlider *MainScreenVC::slider(const QString &name) const
{
    return m_sliders.value(name);
}

QLineEdit *MainScreenVC::textField(const QString &name) const
{
    return m_textFields.value(name);
}

void MainScreenVC::buildSettingsPanel(QWidget *panel)
{
    panel->setStyleSheet(QStringLiteral("QLabel { color: #c8c8d2; font-size: 11px; }"
                                        "QLineEdit { background: #1f1f25; color: #f0f0f5; border: "
                                        "1px solid #4a4a55; border-radius: 3px;"
                                        " padding: 1px 3px; font-size: 11px; }"
                                        "QPushButton#btnResetGroup { color: #9fa2ff; background: "
                                        "transparent; border: none; font-size: 11px; }"
                                        "QPushButton#btnResetGroup:hover { color: #c6c8ff; }"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(6);

    auto addRow = [&](const SliderTable::Row &row) {
        auto *label = new QLabel(panel);
        label->setObjectName(QStringLiteral("lbl_") + QString::fromLatin1(row.slider));
        auto *s = new FlatSlider(panel);
        s->setObjectName(QString::fromLatin1(row.slider));
        s->setRange(row.minimum, row.maximum);
        s->setValue(row.initial);
        auto *field = new QLineEdit(panel);
        field->setObjectName(QString::fromLatin1(row.textField));
        field->setFixedWidth(46);
        field->setAlignment(Qt::AlignRight);
        m_sliders.insert(QString::fromLatin1(row.slider), s);
        m_textFields.insert(QString::fromLatin1(row.textField), field);
        m_rowLabels.insert(QString::fromLatin1(row.slider), label);
        QObject::connect(s, &FlatSlider::sliderMoved, this, [this, s, action = row.action] {
            switch (action) {
            case Action::BrushDiameter:
                hadleSliderBrushDiameter(s);
                break;
            case Action::BrushHardness:
                hadleSliderBrushHardness(s);
                break;
            case Action::BlurAmount:
                sliderBlurAmountValueChange(s);
                break;
            case Action::BlurRegion:
                handleSliderBlurRegion(s);
                break;
            case Action::InFocusRegion:
                handleSliderInFocusRegion(s);
                break;
            case Action::BrushSizeAuto:
                handleSliderBrushSizeAutoMode(s);
                break;
            }
        });
        QObject::connect(field, &QLineEdit::textEdited, this,
                         [this, field] { controlTextDidChange(field); });
        if (!row.shown) {
            label->hide();
            s->hide();
            field->hide();
            return static_cast<QHBoxLayout *>(nullptr);
        }
        layout->addWidget(label);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(s, 1);
        line->addWidget(field);
        layout->addLayout(line);
        return line;
    };
    auto addReset = [&](int tag) {
        auto *button = new HoverButton(panel);
        button->setObjectName(QStringLiteral("btnResetGroup"));
        button->setTag(tag);
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, button] { btnResetSliderSettingsTapped(button); });
        layout->addWidget(button, 0, Qt::AlignRight);
        m_groupResetButtons.append(button);
        return button;
    };
    auto rowsOf = [](Group group) {
        std::vector<const SliderTable::Row *> list;
        for (const auto &row : SliderTable::rows) {
            if (row.group == group)
                list.push_back(&row);
        }
        return list;
    };

    // Brush: the two tools, then diameter and hardness.
    m_lblBrushTitle = sectionTitle(panel);
    layout->addWidget(m_lblBrushTitle);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(10);
    btnPaint = new IMGButton(panel);
    btnPaint->setObjectName(QStringLiteral("btnPaint"));
    btnPaint->setFixedSize(44, 44);
    btnEraser = new IMGButton(panel);
    btnEraser->setObjectName(QStringLiteral("btnEraser"));
    btnEraser->setFixedSize(44, 44);
    QObject::connect(btnPaint, &QAbstractButton::clicked, this,
                     [this] { segmentPaintEraseTapped(btnPaint); });
    QObject::connect(btnEraser, &QAbstractButton::clicked, this,
                     [this] { segmentPaintEraseTapped(btnEraser); });
    setToolButtonImages(true);
    tools->addWidget(btnPaint);
    tools->addWidget(btnEraser);
    tools->addStretch();
    layout->addLayout(tools);
    for (const auto *row : rowsOf(Group::Brush))
        addRow(*row);
    lblBrushSize = m_rowLabels.value(QStringLiteral("sliderBrushDiameter"));
    lblBrushSize->setObjectName(QStringLiteral("lblBrushSize"));
    lblBrushHardness = m_rowLabels.value(QStringLiteral("sliderBrushHardness"));
    lblBrushHardness->setObjectName(QStringLiteral("lblBrushHardness"));
    addReset(0);
    layout->addWidget(separator(panel));

    // Background: blur amount first, the vignette with its colour well, the tone sliders and
    // the edge blur.
    m_lblBackgroundTitle = sectionTitle(panel);
    layout->addWidget(m_lblBackgroundTitle);
    for (const auto &row : SliderTable::rows) {
        const bool background =
            row.group == Group::Background ||
            (row.group == Group::None && row.shown && row.action == Action::BlurRegion);
        if (!background)
            continue;
        QHBoxLayout *line = addRow(row);
        if (line && QLatin1String(row.slider) == QLatin1String("sliderVignette")) {
            colorPickerVignette = new QPushButton(panel);
            colorPickerVignette->setObjectName(QStringLiteral("colorPickerVignette"));
            colorPickerVignette->setFixedSize(22, 22);
            QObject::connect(colorPickerVignette, &QPushButton::clicked, this, [this] {
                auto *dialog = new QColorDialog(m_vignetteColor, m_view->window());
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setOption(QColorDialog::DontUseNativeDialog);
                dialog->setWindowModality(Qt::WindowModal);
                QObject::connect(dialog, &QColorDialog::colorSelected, this,
                                 [this](const QColor &c) {
                                     setVignetteColor(c);
                                     vignetteColorChanged(colorPickerVignette);
                                 });
                dialog->open();
            });
            line->insertWidget(1, colorPickerVignette);
            setVignetteColor(m_vignetteColor);
        }
    }
    lblBlur = m_rowLabels.value(QStringLiteral("sliderBlurAmount"));
    lblBlur->setObjectName(QStringLiteral("lblBlur"));
    addReset(1);
    layout->addWidget(separator(panel));

    // In focus.
    m_lblInFocusTitle = sectionTitle(panel);
    layout->addWidget(m_lblInFocusTitle);
    for (const auto *row : rowsOf(Group::InFocus))
        addRow(*row);
    addReset(3);
    // Motion and automatic brush size: captured with every request but changing no picture,
    // so they are kept out of sight.
    for (const auto &row : SliderTable::rows) {
        if (!row.shown)
            addRow(row);
    }

    layout->addSpacing(10);
    auto *actions = new QHBoxLayout;
    btnReset = new HoverButton(panel);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setTag(107);
    btnApply = new HoverButton(panel);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setTag(107);
    QObject::connect(btnReset, &QPushButton::clicked, this, [this] { btnResetTapped(btnReset); });
    QObject::connect(btnApply, &QPushButton::clicked, this, [this] { btnProcessTapped(btnApply); });
    actions->addWidget(btnReset);
    actions->addWidget(btnApply);
    layout->addLayout(actions);
    layout->addStretch();
}

void MainScreenVC::setPanelTexts()
{
    for (const auto &row : SliderTable::rows) {
        if (QLabel *label = m_rowLabels.value(QString::fromLatin1(row.slider)))
            label->setText(localizedText(row.labelKey));
    }
    m_lblBrushTitle->setText(localizedText("BRUSH"));
    m_lblBackgroundTitle->setText(localizedText("BACKGROUND"));
    m_lblInFocusTitle->setText(localizedText("IN_FOCUS"));
    for (HoverButton *button : m_groupResetButtons)
        button->setText(localizedText("RESET"));
    btnReset->setText(localizedText("RESET"));
    btnApply->setText(localizedText("APPLY"));
}

void MainScreenVC::setVignetteColor(const QColor &color)
{
    m_vignetteColor = color;
    if (colorPickerVignette)
        colorPickerVignette->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; border: 1px solid #8a8a95; border-radius: 4px; }")
                .arg(color.name(QColor::HexArgb)));
}

void MainScreenVC::setToolButtonImages(bool paintSelected)
{
    btnPaint->setImgOffState_En(paintSelected ? QStringLiteral("brush_selected.png")
                                              : QStringLiteral("brush.png"));
    btnEraser->setImgOffState_En(paintSelected ? QStringLiteral("eraser.png")
                                               : QStringLiteral("eraser_select.png"));
}

// --- handlers ---

void MainScreenVC::hadleSliderBrushDiameter(QObject *)
{
    if (m_toolType != ToolPaint && m_toolType != ToolErase)
        return;
    FlatSlider *s = slider(QStringLiteral("sliderBrushDiameter"));
    m_paintControl->setLineWidth(s->value());
    textField(QStringLiteral("txtBrushDiameter"))->setText(QString::number(int(s->value())));
}

float MainScreenVC::hardnessFromSlider() const
{
    // Halves away from zero, in single precision.
    return std::round(slider(QStringLiteral("sliderBrushHardness"))->value()) / 100.0f;
}

void MainScreenVC::hadleSliderBrushHardness(QObject *)
{
    if (m_toolType != ToolPaint && m_toolType != ToolErase)
        return;
    const float h = hardnessFromSlider();
    m_paintControl->setHardness(h);
    m_paintView->setHardness(h);
    textField(QStringLiteral("txtBrushHardness"))
        ->setText(QString::number(int(slider(QStringLiteral("sliderBrushHardness"))->value())));
    m_view->unsetCursor();
}

void MainScreenVC::sliderBlurAmountValueChange(QObject *)
{
    // The field beside the slider follows it, as every other slider's does.
    textField(QStringLiteral("txtBlurAmount"))
        ->setText(
            QString::asprintf("%.0f", double(slider(QStringLiteral("sliderBlurAmount"))->value())));
    btnProcessTapped(nullptr);
}

void MainScreenVC::handleSliderBlurRegion(QObject *)
{
    setAllTextsForSliders();
    applyCustomEnhanceFilterOnPreviewImage();
}

void MainScreenVC::handleSliderInFocusRegion(QObject *sender)
{
    handleSliderBlurRegion(sender);
}

void MainScreenVC::vignetteColorChanged(QObject *)
{
    btnProcessTapped(nullptr);
}

void MainScreenVC::handleSliderBrushSizeAutoMode(QObject *)
{
    setAllTextsForSliders();
    FlatSlider *s = slider(QStringLiteral("sliderBrushSizeAuto"));
    m_paintControl->setLineWidth(std::round(s->value()));
    textField(QStringLiteral("txtBrushDiameter"))->setText(QString::number(int(s->value())));
    m_view->unsetCursor();
}

void MainScreenVC::segmentPaintEraseTapped(QObject *sender)
{
    const bool paint = sender == btnPaint.data();
    setToolButtonImages(paint);
    m_paintControl->setEraser(!paint);
    m_toolType = paint ? ToolPaint : ToolErase;
}

void MainScreenVC::setAllTextsForSliders()
{
    for (const auto &row : SliderTable::rows) {
        textField(QString::fromLatin1(row.textField))
            ->setText(QString::asprintf("%.00f",
                                        double(slider(QString::fromLatin1(row.slider))->value())));
    }
}

// --- resets ---

void MainScreenVC::resetGroup(SliderTable::Group group)
{
    for (const auto &row : SliderTable::rows) {
        if (row.group != group || !row.reset)
            continue;
        FlatSlider *s = slider(QString::fromLatin1(row.slider));
        s->setValue(*row.reset);
        textField(QString::fromLatin1(row.textField))
            ->setText(QString::asprintf("%.0f", double(s->value())));
    }
}

void MainScreenVC::btnResetSliderSettingsTapped(QObject *sender)
{
    auto *button = qobject_cast<HoverButton *>(sender);
    switch (button ? button->tag() : -1) {
    case 0:
        resetMaskingSliders();
        break;
    case 1:
        resetBlurSliders();
        break;
    case 3:
        resetInFocusSliders();
        break;
    default:
        break;
    }
    handleSliderBlurRegion(nullptr);
}

void MainScreenVC::resetMaskingSliders()
{
    resetGroup(Group::Brush);
}

void MainScreenVC::resetBlurSliders()
{
    resetGroup(Group::Background);
}

void MainScreenVC::resetInFocusSliders()
{
    resetGroup(Group::InFocus);
}

void MainScreenVC::resetAllSlidersAndTextfields()
{
    resetMaskingSliders();
    resetInFocusSliders();
    resetBlurSliders();
    setAllTextsForSliders();
}

// --- typed values ---

void MainScreenVC::controlTextDidChange(QLineEdit *field)
{
    // Every keystroke schedules its own update; they are not merged.
    QPointer<QLineEdit> guard(field);
    QTimer::singleShot(200, this, [this, guard] {
        if (guard)
            changeSliderValuesAfterTextEdit(guard);
    });
}

float MainScreenVC::floatValueOfText(const QString &text)
{
    // The leading number of the text, as a text field reads it; no number reads as 0.
    const QByteArray bytes = text.trimmed().toLatin1();
    char *end = nullptr;
    const float v = std::strtof(bytes.constData(), &end);
    return (end == bytes.constData() || !std::isfinite(v)) ? 0.0f : v;
}

void MainScreenVC::changeSliderValuesAfterTextEdit(QLineEdit *field)
{
    const SliderTable::Row *match = nullptr;
    for (const auto &row : SliderTable::rows) {
        if (field->objectName() == QLatin1String(row.textField))
            match = &row;
    }
    if (match && match->typed != TypedValue::PreviewOnly) {
        FlatSlider *s = slider(QString::fromLatin1(match->slider));
        float v = floatValueOfText(field->text());
        if (s->minValue() > v)
            v = s->minValue();
        else if (v > s->maxValue())
            v = s->maxValue();
        s->setValue(v);
        field->setText(QString::asprintf("%.0f", double(s->value())));
        if (match->typed == TypedValue::MovesSliderNoPreview)
            return;
    }
    applyCustomEnhanceFilterOnPreviewImage();
}

// --- keys ---

bool MainScreenVC::keyDown(QKeyEvent *event)
{
    qInfo("Caught key event = %lu", static_cast<unsigned long>(event->modifiers().toInt()));
    return true;
}
