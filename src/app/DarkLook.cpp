/*
 * Builds one dark palette and gives it out by two routes. install() registers it with QApplication
 * for a fixed set of widget classes, while polish() sets it on single widgets: dialogs, menus, the
 * pop-ups opened from them and the parts inside. What links one polish() call to the next is a
 * dynamic property left on a dressed window, which parts and pop-ups polished later look up.
 */
#include "app/DarkLook.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QWidget>

namespace DarkLook {

QPalette palette()
{
    const QColor window(38, 38, 42), text(235, 235, 240), base(28, 28, 32), button(52, 52, 58);
    const QColor dimmed(128, 128, 136), highlight(75, 78, 190);
    QPalette p;
    // Active and Inactive get the same colours, so a window keeps its look when it loses the
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(44, 44, 50));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, dimmed);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, QColor(159, 162, 255));
        p.setColor(group, QPalette::LinkVisited, QColor(198, 200, 255));
        p.setColor(group, QPalette::Light, QColor(70, 70, 78));
        p.setColor(group, QPalette::Midlight, QColor(60, 60, 68));
        p.setColor(group, QPalette::Mid, QColor(44, 44, 50));
        p.setColor(group, QPalette::Dark, QColor(20, 20, 24));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // Disabled fields and buttons take the window's own colour as their ground, so they lie flat
    // in it with dimmed text.
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(60, 60, 68));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, dimmed);
    return p;
}

void install()
{
    // Palettes by class belong to QApplication; with no instance yet, or one without widgets, the
    // cast gives null and nothing is set.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The fields too, the screen's own included (a pop-up at rest, a value field, a box): a style
    // sheet over them resets a palette given to the widget, but not its class's.
    for (const char *kind :
         {"QMenu", "QComboBox", "QLineEdit", "QAbstractSpinBox", "QCheckBox", "QRadioButton"})
        QApplication::setPalette(palette(), kind);
}

void polish(QWidget *widget)
{
    static const char *const kLooksDark = "bvLooksDark";
    // setPalette() sets this attribute itself, so a widget dressed once also stops here when it is
    // polished again.
    if (!widget || widget->testAttribute(Qt::WA_SetPalette))
        return;
    if (widget->isWindow()) {
        // A pop-up opened from one (a pop-up list) looks as its window does.
        const QWidget *opener = widget->parentWidget();
        if (!qobject_cast<const QDialog *>(widget) && !qobject_cast<const QMenu *>(widget) &&
            !(opener && opener->window()->property(kLooksDark).toBool()))
            return;
        // A window with a palette of its own returned earlier and gets no mark, so its parts are
        // left alone too.
        widget->setProperty(kLooksDark, true);
        // Parts polished before their window (a file dialog builds and measures its views).
        const QPalette look = palette();
        for (QWidget *part : widget->findChildren<QWidget *>())
            if (!part->testAttribute(Qt::WA_SetPalette))
                part->setPalette(look);
    } else if (!widget->window()->property(kLooksDark).toBool()) {
        // A part that comes before its window is marked goes without for now; the loop above
        // reaches it, at any depth, once the window is polished.
        return;
    }
    widget->setPalette(palette());
}

} // namespace DarkLook
