#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>

// The first picture of a TIFF read row by row through libtiff, for one of the plain layouts
// whose rows are its samples as Qt's reader gives them: 8-bit grey (black is zero) or RGB,
// samples side by side, in strips or tiles (any of libtiff's compressions but JPEG), no alpha
// and no colour profile. Holds libtiff's strip buffer, or one row of tiles decoded at a time
// (up to 256 MB of them; taller tiles are read whole), whatever the picture's height.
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
    // What reading rows holds: a tiled picture's row of tiles and one tile, else a row.
    qint64 heldBytes() const;

private:
    bool readTileRow(quint32 top);

    struct State;
    std::unique_ptr<State> m_state;
    QSize m_size;
    int m_channels = 0;
    QString m_error;
};
