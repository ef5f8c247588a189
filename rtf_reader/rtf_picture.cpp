/*
 * Gathers the data of one picture and yields its image and its on-screen size. Hex digits are
 * paired into bytes, with m_highNibble keeping an unpaired first digit between calls, so a pair
 * split across two calls still forms one byte; \bin bytes are appended as they are. A picture
 * whose format is Unsupported keeps no data.
 */
#include "rtf_reader/rtf_picture.h"

#include "rtf_reader/rtf_state.h"
#include "rtf_reader/rtf_tokenizer.h"

namespace {

// Pictures larger than this on screen are shrunk to it, keeping their shape.
constexpr qreal kMaxSide = 4096;

} // namespace

void RtfPicture::appendHex(QByteArrayView text) {
    if (m_format == Format::Unsupported)
        return;
    for (char c : text) {
        const int value = rtfHexValue(c);
        // Characters for which rtfHexValue gives no value are skipped and do not break a pair.
        if (value < 0)
            continue;
        if (m_highNibble < 0) {
            m_highNibble = value;
        } else {
            // The digits 4 then f give 4*16+15 = 79.
            m_data.append(static_cast<char>(m_highNibble * 16 + value));
            m_highNibble = -1;
        }
    }
}

void RtfPicture::appendBinary(QByteArrayView bytes) {
    if (m_format != Format::Unsupported)
        m_data.append(bytes);
}

QImage RtfPicture::image() const {
    switch (m_format) {
    case Format::Png:
        return QImage::fromData(m_data, "PNG");
    case Format::Jpeg:
        return QImage::fromData(m_data, "JPEG");
    default:
        return {};
    }
}

QSizeF RtfPicture::displaySize(QSize imageSize) const {
    // A goal of 1440 twips is 96 pixels; with no goal, the decoded image's own pixel size is used.
    QSizeF size(m_goalWidth > 0 ? twipsToPixels(m_goalWidth) : imageSize.width(),
                m_goalHeight > 0 ? twipsToPixels(m_goalHeight) : imageSize.height());
    // \picw and \pich give the shape when only one goal is known.
    if (m_goalWidth > 0 && m_goalHeight <= 0 && m_width > 0 && m_height > 0)
        size.setHeight(size.width() * m_height / m_width);
    if (m_goalHeight > 0 && m_goalWidth <= 0 && m_width > 0 && m_height > 0)
        size.setWidth(size.height() * m_width / m_height);
    if (m_scaleX > 0)
        size.setWidth(size.width() * m_scaleX / 100.0);
    if (m_scaleY > 0)
        size.setHeight(size.height() * m_scaleY / 100.0);
    // A size of 8192 by 2048 becomes 4096 by 1024.
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        size.scale(kMaxSide, kMaxSide, Qt::KeepAspectRatio);
    return size;
}
