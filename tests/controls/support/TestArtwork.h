#pragma once

// Flat-coloured artwork written by the tests into a resource folder of their own, so that a
// pixel tells which image was drawn.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

struct TestArtwork
{
    QTemporaryDir dir;

    // Points the resource lookup at this folder; call before the first image is drawn.
    void install()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("images")));
        qputenv("BRUSHVEIL_RESOURCES", dir.path().toUtf8());
    }

    // A solid rectangle of the given size and colour, under that name.
    void add(const QString &name, QSize size, const QColor &color)
    {
        QFile file(dir.path() + QStringLiteral("/images/") + name + QStringLiteral(".svg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                  "height=\"%2\"><rect width=\"%1\" height=\"%2\" "
                                  "fill=\"%3\"/></svg>")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(color.name())
                       .toUtf8());
    }
};

// Whether two colours agree within a few levels per channel (antialiased edges aside).
inline bool sameColour(QRgb a, QColor b, int tolerance = 3)
{
    return std::abs(qRed(a) - b.red()) <= tolerance &&
           std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

inline QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(qRed(c))
        .arg(qGreen(c))
        .arg(qBlue(c))
        .arg(qAlpha(c));
}

#define COMPARE_COLOUR(pixel, expected)                                                            \
    QVERIFY2(sameColour((pixel), (expected)),                                                      \
             qPrintable(describe(pixel) + QStringLiteral(" != ") + describe((expected).rgba())))
