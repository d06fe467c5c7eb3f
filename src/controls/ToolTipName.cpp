#include "controls/ToolTipName.h"

#include <QEvent>
#include <QWidget>

namespace {

class ToolTipNaming : public QObject
{
public:
    explicit ToolTipNaming(QWidget *control) : QObject(control)
    {
        control->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *control = static_cast<QWidget *>(watched);
        // A name that is not the tool tip's last text was given on purpose: it stays.
        if (event->type() == QEvent::ToolTipChange &&
            (control->accessibleName().isEmpty() || control->accessibleName() == m_given)) {
            m_given = control->toolTip();
            control->setAccessibleName(m_given);
        }
        return false;
    }

private:
    QString m_given;
};

} // namespace

namespace ToolTipName {

void follow(QWidget *control)
{
    if (control)
        new ToolTipNaming(control);
}

} // namespace ToolTipName
