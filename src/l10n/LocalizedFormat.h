#pragma once

#include <QStringList>

// Fills the "%@" and "%d" left in a looked-up text with `arguments`, in argument order (the
// placeholders' numbers are gone by then). "%%" gives "%". A specifier without an argument stays
// as it is, so a text with too few arguments shows where one is missing.
namespace LocalizedFormat {

QString format(const QString &text, const QStringList &arguments);

} // namespace LocalizedFormat
