/*
 * Fills the font and colour tables from the tokens of their groups. For fonts, startFont opens an
 * entry, setCharset and setCodepage pick its code page, and appendText gathers the name up to a
 * ';'. At that point endFont decodes the name with the entry's code page, or the document's
 * default, and files it under its number. For colours, the values set so far become one QColor at
 * each ';', and an entry with none set becomes an invalid colour.
 */
#include "rtf_reader/rtf_tables.h"

#include "rtf_reader/rtf_codepage.h"

void RtfFontTable::startFont(int number) {
    m_number = number;
    m_codepage = 0;
    m_name.clear();
}

void RtfFontTable::setCharset(int charset) {
    // Works only while an entry is open and no code page is set yet, so a \cpg already read is not
    // replaced.
    if (m_number >= 0 && m_codepage == 0)
        m_codepage = codepageForCharset(charset);
}

void RtfFontTable::setCodepage(int codepage) {
    // \cpg is the more precise of the two and wins over \fcharset.
    if (m_number >= 0 && codepage > 0)
        m_codepage = codepage;
}

void RtfFontTable::appendText(QByteArrayView bytes, int defaultCodepage) {
    if (m_number < 0)
        return;
    const qsizetype end = bytes.indexOf(';');
    if (end < 0) {
        // Each chunk is cut to 256 bytes, and no chunk is added once 256 are held, which bounds a
        // name whose ';' never comes.
        if (m_name.size() < 256)
            m_name.append(bytes.first(qMin<qsizetype>(bytes.size(), 256)));
        return;
    }
    m_name.append(bytes.first(qMin<qsizetype>(end, 256)));
    endFont(defaultCodepage);
}

void RtfFontTable::endFont(int defaultCodepage) {
    if (m_number < 0)
        return;
    Font& entry = m_fonts[m_number];
    entry.codepage = m_codepage;
    entry.family = m_decoders.decode(m_codepage ? m_codepage : defaultCodepage, m_name).trimmed();
    m_number = -1;
    m_name.clear();
}

const RtfFontTable::Font* RtfFontTable::font(int number) const {
    const auto it = m_fonts.find(number);
    return it == m_fonts.end() ? nullptr : &it->second;
}

void RtfColorTable::appendText(QByteArrayView bytes) {
    for (char c : bytes) {
        if (c != ';' || m_colors.size() >= kMaxColors)
            continue;
        m_colors.append(
            m_set ? QColor(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255))
                  : QColor());
        m_red = m_green = m_blue = 0;
        m_set = false;
    }
}

QColor RtfColorTable::color(int index) const {
    return index >= 0 && index < m_colors.size() ? m_colors[index] : QColor();
}
