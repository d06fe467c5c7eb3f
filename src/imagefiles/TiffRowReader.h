#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>

// The first picture of a TIFF read row by row through libtiff, for one of the plain layouts
// whose rows are its samples as Qt's reader gives them: 8-bit grey (black is zero) or RGB,
// samples side by side, in strips (any of libtiff's compressions but JPEG), no alpha and no
// colour profile. Holds libtiff's strip buffer, whatever the picture's size.
class TiffRowReader
{
public:
    TiffRowReader();
    ~TiffRowReader();
    TiffRowReader(const TiffRowReader &) = delete;
    TiffRowReader &operator=(const TiffRowReader &) = delete;

    // False when the file is not of those layouts. `tiff` must outlive the reader.
    bool start(const QByteArray &tiff);
    QSize size() const { return m_size; }
    int channels() const { return m_channels; } // 1 grey, 3 colour
    // The next row's samples (width x channels bytes), valid until the next call; null on
    // damaged data and past the last row, with libtiff's words in errorString().
    const uchar *next();
    QString errorString() const { return m_error; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    QSize m_size;
    int m_channels = 0;
    QString m_error;
};
