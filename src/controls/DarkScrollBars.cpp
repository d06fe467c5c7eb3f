/*
 * Builds one style sheet for slim scroll bars and sets it on both bars of a scroll area.
 */
#include "controls/DarkScrollBars.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QString>

namespace DarkScrollBars {

QString styleSheet()
{
    // The minimum of 28px applies along the bar, so the handle stays large enough to grab when the
    // content is very long.
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }"
        "QScrollBar::handle { background: rgba(255, 255, 255, 56); border-radius: 4px; }"
        "QScrollBar::handle:vertical { min-height: 28px; }"
        "QScrollBar::handle:horizontal { min-width: 28px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed {"
        " background: rgba(255, 255, 255, 110); }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
        " background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

void apply(QAbstractScrollArea *area)
{
    if (!area)
        return;
    // Set on the bars and not on the area, so the rules do not cascade into its contents.
    for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        bar->setStyleSheet(styleSheet());
}

} // namespace DarkScrollBars
