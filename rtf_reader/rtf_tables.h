#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QString>

#include <map>

class RtfDecoders;

// The font table: \fN entries with a name and a code page, each ended by ';'.
class RtfFontTable {
public:
    struct Font {
        QString family;
        int codepage = 0; // 0: the document's default code page
    };

    explicit RtfFontTable(RtfDecoders& decoders)
        : m_decoders(decoders) {}

    void startFont(int number);
    void setCharset(int charset);
    void setCodepage(int codepage);
    // Text of the table: the name, up to the ';' that ends the entry.
    void appendText(QByteArrayView bytes, int defaultCodepage);
    // Ends an entry whose ';' is missing.
    void endFont(int defaultCodepage);

    const Font* font(int number) const;

private:
    RtfDecoders& m_decoders;
    std::map<int, Font> m_fonts;
    int m_number = -1; // the entry being read, -1 when none
    int m_codepage = 0;
    QByteArray m_name;
};

// The colour table: \red \green \blue entries, each ended by ';'. An entry
// without any of them is the automatic colour.
class RtfColorTable {
public:
    void setRed(int value) { m_red = value, m_set = true; }
    void setGreen(int value) { m_green = value, m_set = true; }
    void setBlue(int value) { m_blue = value, m_set = true; }
    void appendText(QByteArrayView bytes);

    // Invalid for the automatic colour and for an index past the table.
    QColor color(int index) const;

private:
    static constexpr int kMaxColors = 4096;
    QList<QColor> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_set = false;
};
