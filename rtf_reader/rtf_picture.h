#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSizeF>

// Gathers one {\pict ...} group: its format, its sizes and its data, given
// as hex digits or after \bin.
class RtfPicture {
public:
    enum class Format { None, Png, Jpeg, Unsupported };

    void reset() { *this = RtfPicture(); }
    void setFormat(Format format) { m_format = format; }
    void setWidth(int pixels) { m_width = pixels; }
    void setHeight(int pixels) { m_height = pixels; }
    void setGoalWidth(int twips) { m_goalWidth = twips; }
    void setGoalHeight(int twips) { m_goalHeight = twips; }
    void setScaleX(int percent) { m_scaleX = percent; }
    void setScaleY(int percent) { m_scaleY = percent; }
    void appendHex(QByteArrayView text);
    void appendBinary(QByteArrayView bytes);

    // The decoded picture; null when it is of a kind we cannot show or broken.
    QImage image() const;
    // Where the picture is shown, in pixels: the goal size when given, else
    // the picture's own, scaled and kept within reason.
    QSizeF displaySize(QSize imageSize) const;

private:
    Format m_format = Format::None;
    int m_width = 0;
    int m_height = 0;
    int m_goalWidth = 0;
    int m_goalHeight = 0;
    int m_scaleX = 100;
    int m_scaleY = 100;
    QByteArray m_data;
    int m_highNibble = -1;
};
