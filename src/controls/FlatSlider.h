#pragma once

#include "controls/CustomSliderCell.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

// A horizontal slider holding a 32-bit float value (typed values such as 12.6 stay exact),
// drawn by its cell: a thin grey track, the green part up to the value and a small green knob.
// Assistive tools see a slider with its value as the text shows it; without an accessible name
// of its own it is named by its tool tip.
class FlatSlider : public QWidget
{
    Q_OBJECT
public:
    explicit FlatSlider(QWidget *parent = nullptr);

    float value() const { return m_value; }
    float minValue() const { return m_min; }
    float maxValue() const { return m_max; }
    void setRange(float minValue, float maxValue);
    // Sets the value (clamped to the range); only valueChanged tells of it, as a program change
    // is no move of the user's.
    void setValue(float value);

    // Decimals of the value's text; unless set, as many as a hundredth of the range needs.
    int decimals() const;
    void setDecimals(int decimals);
    // The value with those decimals ("%.*f").
    QString valueText() const;
    // The text field beside the slider that shows its value, as the program writes it there:
    // assistive tools read the slider's value from it. Without one they read valueText().
    void setValueField(QLineEdit *field) { m_valueField = field; }
    QString shownValueText() const;

    QSize sizeHint() const override { return {150, 22}; }

Q_SIGNALS:
    // The value changed, by the user or the program.
    void valueChanged(float value);
    // The user moved the knob (after valueChanged).
    void sliderMoved(float value);
    void sliderReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    float valueForX(qreal x) const;
    QRectF barRect() const;
    QRectF knobRect() const;
    void userSet(float value);
    friend class FlatSliderAccessible;

    float m_min = 0;
    float m_max = 100;
    float m_value = 0;
    bool m_dragging = false;
    std::optional<int> m_decimals;
    QPointer<QLineEdit> m_valueField;
    CustomSliderCell m_cell;
};
